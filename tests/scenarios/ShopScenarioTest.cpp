// The shop as a player uses it: rubies bought through the desktop host's
// test store, a ball bought with them and played, the in-game shop pausing
// the game, all of it kept across a relaunch.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/scenarios/ScenarioSupport.h"

namespace {

using scenarios::dumpsOf;
using scenarios::hasPopup;
using scenarios::Result;
using scenarios::runVortalin;

// Drags the ball list down to its first rows.
const char* const kBallListToTop =
    "touch down 360 900\nframes 2\ntouch move 360 800\nframes 2\ntouch move 360 600\nframes 2\n"
    "touch move 360 500\nframes 2\ntouch up 360 500\nseconds 1.5\n";

TEST(ShopScenario, RubiesBoughtPayForABallThatIsPlayedAndKept) {
    std::filesystem::remove_all(scenarios::scratchDir() / "data");
    // 300 to start: rows 3, 3 and 4 bring 200, 200 and 300, exactly one ball's price.
    const std::string script =
        std::string("until scene=MainMenuScene\nseconds 1\npress 4\nseconds 1\ndump\n") +
        "press 3\nseconds 1.5\ndump\npress 3\nseconds 1.5\npress 4\nseconds 1.5\ndump\n" +
        "press 102\nframes 2\n" + kBallListToTop + "press 1003\nframes 3\ndump\n" +
        "press 100\nseconds 0.5\ndump\nstart classic\nuntil game.order=3\ndump\n";
    Result run = runVortalin("", script);
    ASSERT_EQ(run.status, 0) << run.out;
    const auto dumps = dumpsOf(run.out);
    ASSERT_EQ(dumps.size(), 6u) << run.out;
    EXPECT_TRUE(hasPopup(dumps[0], 14));
    EXPECT_EQ(dumps[0]["record"]["ruby"].GetInt(), 300);
    EXPECT_EQ(dumps[1]["record"]["ruby"].GetInt(), 500);
    EXPECT_EQ(dumps[2]["record"]["ruby"].GetInt(), 1000);
    EXPECT_EQ(dumps[3]["record"]["ruby"].GetInt(), 0);
    EXPECT_EQ(dumps[3]["record"]["ballKind"].GetInt(), 3);
    EXPECT_FALSE(hasPopup(dumps[4], 14));
    EXPECT_EQ(dumps[5]["scene"].GetString(), std::string("VortalinGame"));
    EXPECT_EQ(dumps[5]["record"]["ballKind"].GetInt(), 3);

    Result again = runVortalin("", "until scene=MainMenuScene\ndump\n");
    ASSERT_EQ(again.status, 0) << again.out;
    const auto relaunched = dumpsOf(again.out);
    ASSERT_EQ(relaunched.size(), 1u);
    EXPECT_EQ(relaunched[0]["record"]["ruby"].GetInt(), 0);
    EXPECT_EQ(relaunched[0]["record"]["ballKind"].GetInt(), 3);
}

TEST(ShopScenario, TheInGameShopPausesTheGameAndHandsTheTurnBack) {
    std::filesystem::remove_all(scenarios::scratchDir() / "data");
    Result run = runVortalin("",
                             "start classic\nuntil game.order=3\npress 20\nseconds 0.5\ndump\n"
                             "press 100\nseconds 0.5\ndump\n");
    ASSERT_EQ(run.status, 0) << run.out;
    const auto dumps = dumpsOf(run.out);
    ASSERT_EQ(dumps.size(), 2u);
    EXPECT_TRUE(hasPopup(dumps[0], 116));
    EXPECT_EQ(dumps[0]["game"]["order"].GetInt(), 11);
    EXPECT_FALSE(hasPopup(dumps[1], 116));
    EXPECT_EQ(dumps[1]["game"]["order"].GetInt(), 3);
}

TEST(ShopScenario, AFailingStoreGrantsNothing) {
    std::filesystem::remove_all(scenarios::scratchDir() / "data");
    Result run = runVortalin("--store fail",
                             "until scene=MainMenuScene\nseconds 1\npress 4\nseconds 1\n"
                             "press 2\nseconds 1.5\ndump\n");
    ASSERT_EQ(run.status, 0) << run.out;
    const auto dumps = dumpsOf(run.out);
    ASSERT_EQ(dumps.size(), 1u);
    EXPECT_EQ(dumps[0]["record"]["ruby"].GetInt(), 300);
    EXPECT_TRUE(hasPopup(dumps[0], 14));
}

}  // namespace
