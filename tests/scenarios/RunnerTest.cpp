// Drives the real program, as CI and a player's scripts do.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/scenarios/RunVortalin.h"

namespace {

using scenarios::Result;
using scenarios::runVortalin;

TEST(RunnerTest, TheSameSeedAndScriptGiveByteIdenticalOutput) {
    // The touch after the first dump makes the runs cover input as well as waiting. Both runs use
    // the same data folder, the second after the first, so what the first one saves must not
    // change the output either.
    const std::string script = "frames 10\ndump\nseconds 1\ntouch down 360 200\ntouch up 360 900\ndump\n";
    Result first = runVortalin("--seed 7", script);
    Result second = runVortalin("--seed 7", script);
    ASSERT_EQ(first.status, 0) << first.out;
    EXPECT_EQ(first.out, second.out);
    // rfind() from position 0 can only match at the very start, so this asks whether the output
    // begins with the dump of frame 10, with nothing printed before it.
    EXPECT_EQ(first.out.rfind("{\"frame\":10,", 0), 0u) << first.out;
    // One JSON line per dump.
    EXPECT_EQ(std::count(first.out.begin(), first.out.end(), '\n'), 2);
}

TEST(RunnerTest, AScriptErrorExitsWithStatusOneNamingTheLine) {
    Result r = runVortalin("", "frames 1\nframes lots\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("s.txt:2:"), std::string::npos) << r.out;
}

}  // namespace

namespace {

TEST(StartupScenario, AFreshPlayerLandsInTheMainMenuWithTheScreensGlobals) {
    struct Case {
        std::string size;
        std::string expected;
    };
    // The window is 720 wide whatever the screen, and its height follows the screen's shape: 1080
    // to 720 is a factor of 2/3, so 1920 becomes 1280 and 2340 becomes 1560. The second text stops
    // within the CollisionBottom number, which leaves its further digits open.
    const Case cases[] = {
        {"1080x1920",
         R"("globals":{"window":[720.0,1280.0],"CollisionBottom":140.0,"CollisionTop":1058.0,"DeltaFrameRateY":1.0})"},
        {"1080x2340", R"("globals":{"window":[720.0,1560.0],"CollisionBottom":248.287)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        // Removed for each size, so that the second run also starts as a new player.
        std::filesystem::remove_all(scenarios::scratchDir() / "data");
        Result r = runVortalin("--size " + c.size, "seconds 3\ndump\n");
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_NE(r.out.find(R"("scene":"MainMenuScene")"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(c.expected), std::string::npos) << r.out;
    }
}

}  // namespace

namespace {

// The "board" array of a dump line, as text.
std::string boardOf(const std::string& dumpLine) {
    // Cuts from the board's key up to the brackets that close it just before the stocks. A line
    // without either gives an empty text, and two empty texts are equal, so the test that wants
    // the boards to differ fails instead of passing on missing data.
    auto at = dumpLine.find("\"board\":");
    auto end = dumpLine.find("]],\"stocks\"", at);
    return at == std::string::npos || end == std::string::npos ? "" : dumpLine.substr(at, end - at);
}

TEST(ClassicScenario, AVolleyFlysHitsBlocksAndComesBackToReady) {
    // Three dumps show one volley: waiting for a shot, two frames after the release, and back in
    // the waiting state with nothing in flight. The wait for the flight to end comes before the
    // wait for the order, so the last dump is taken after the landing.
    Result r = runVortalin("",
                           "start classic\nuntil game.order=3\ndump\n"
                           "touch down 360 300\ntouch move 300 400\ntouch up 300 400\n"
                           "frames 2\ndump\nuntil game.flying=0 within 20\nuntil game.order=3\ndump\n");
    ASSERT_EQ(r.status, 0) << r.out;
    std::vector<std::string> lines;
    // Splits the output at its newlines. Text after the last newline is not counted as a line.
    for (std::size_t at = 0, next; (next = r.out.find('\n', at)) != std::string::npos; at = next + 1) {
        lines.push_back(r.out.substr(at, next - at));
    }
    ASSERT_EQ(lines.size(), 3u) << r.out;
    EXPECT_NE(lines[0].find(R"("scene":"VortalinGame")"), std::string::npos);
    EXPECT_NE(lines[1].find(R"("order":4)"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find(R"("flying":0)"), std::string::npos) << lines[2];
    EXPECT_NE(boardOf(lines[0]), boardOf(lines[2])) << "the volley changed nothing on the board";
}

}  // namespace

namespace {

// The visible labels follow the device language the command line gives.
TEST(StartupScenario, LabelsAreInTheDeviceLanguage) {
    struct Case {
        std::string lang;
        std::string sample;  // a character of that script
    };
    // The letters are written as UTF-8 bytes, so the search does not depend on how the compiler
    // reads the source file.
    const Case cases[] = {{"ko", "\xEB\xB3\xBC"},  // 볼
                          {"ja", "\xE3\x83\xBC"},  // ー
                          {"ru", "\xD0\xB0"}};     // а
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang);
        Result r = runVortalin("--lang " + c.lang, "seconds 3\ndump\n");
        ASSERT_EQ(r.status, 0) << r.out;
        auto labels = r.out.find("\"labels\":[");
        ASSERT_NE(labels, std::string::npos) << r.out;
        // Narrows the search to the list of labels, so that the letter cannot be found in some
        // other part of the dump.
        std::string list = r.out.substr(labels, r.out.find(']', labels) - labels);
        EXPECT_NE(list.find(c.sample), std::string::npos) << list;
    }
}

}  // namespace
