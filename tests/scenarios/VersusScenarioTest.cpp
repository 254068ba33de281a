// The versus screen played through the runner: the waiting message and the
// ways back to the main menu, before and after its time-out.
#include <gtest/gtest.h>

#include <string>

#include "tests/scenarios/RunVortalin.h"

namespace {

using scenarios::Result;
using scenarios::runVortalin;

TEST(VersusScenario, TheWaitingScreenCanBeLeftByTheBackKeyAndTheLeaveButton) {
    for (const char* leave : {"key back", "press 7"}) {
        Result r = runVortalin("--seed 3", std::string("start versus\nframes 2\ndump\n") + leave +
                                               "\nuntil scene=MainMenuScene within 2\ndump\n");
        ASSERT_EQ(r.status, 0) << leave << "\n" << r.out;
        EXPECT_NE(r.out.find("\"order\":1,"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("Processing, please wait"), std::string::npos) << r.out;
    }
}

TEST(VersusScenario, TheWayBackStaysAfterTheWaitingTimeOut) {
    Result r = runVortalin("--seed 3",
                           "start versus\nseconds 21\nuntil game.order=1 within 1\nkey back\n"
                           "until scene=MainMenuScene within 2\n");
    ASSERT_EQ(r.status, 0) << r.out;
}

TEST(VersusScenario, AMatchAgainstTheHostsBotReachesTheVersusResult) {
    Result r =
        runVortalin("--seed 5",
                    "start versus bot\nuntil game.order=2 within 10\nuntil game.order=3 within 10\ndump\n"
                    "until game.order=12 within 130\nseconds 1\ndump\npress 2\n"
                    "until scene=MainMenuScene within 2\n");
    ASSERT_EQ(r.status, 0) << r.out;
    const std::size_t playing = r.out.find("\"order\":3,");
    ASSERT_NE(playing, std::string::npos);
    // The result is up, and the bot's panel counted past zero on the way.
    const std::size_t over = r.out.find("\"popups\":[105", playing);
    ASSERT_NE(over, std::string::npos) << r.out.substr(0, 3000);
    EXPECT_EQ(r.out.find("\"0/52\",\"0/52\"", over), std::string::npos) << r.out.substr(over, 3000);
}

// A match cannot wait while the application is in the background: it is
// left, and the main menu comes up once the application is back.
TEST(VersusScenario, GoingToTheBackgroundLeavesAMatchAgainstTheBot) {
    Result r = runVortalin("--seed 5",
                           "start versus bot\nuntil game.order=3 within 20\nbackground\nframes 30\n"
                           "foreground\nuntil scene=MainMenuScene within 2\nseconds 3\ndump\n");
    ASSERT_EQ(r.status, 0) << r.out;
    const std::size_t menu = r.out.rfind("{\"frame\"");
    ASSERT_NE(menu, std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"scene\":\"MainMenuScene\"", menu), std::string::npos) << r.out.substr(menu, 400);
    EXPECT_NE(r.out.find("\"popups\":[]", menu), std::string::npos) << r.out.substr(menu, 400);
}

}  // namespace
