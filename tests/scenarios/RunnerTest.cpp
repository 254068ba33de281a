// Drives the real program, as CI and a player's scripts do.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/scenarios/RunVortalin.h"

namespace {

using scenarios::Result;
using scenarios::runVortalin;

TEST(RunnerTest, TheSameSeedAndScriptGiveByteIdenticalOutput) {
    const std::string script = "frames 10\ndump\nseconds 1\ntouch down 360 200\ntouch up 360 900\ndump\n";
    Result first = runVortalin("--seed 7", script);
    Result second = runVortalin("--seed 7", script);
    ASSERT_EQ(first.status, 0) << first.out;
    EXPECT_EQ(first.out, second.out);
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
    const Case cases[] = {
        {"1080x1920", R"("globals":{"window":[720.0,1280.0],"CollisionBottom":140.0,"CollisionTop":1058.0,"DeltaFrameRateY":1.0})"},
        {"1080x2340", R"("globals":{"window":[720.0,1560.0],"CollisionBottom":248.287)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        std::filesystem::remove_all(scenarios::scratchDir() / "data");
        Result r = runVortalin("--size " + c.size, "seconds 3\ndump\n");
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_NE(r.out.find(R"("scene":"MainMenuScene")"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(c.expected), std::string::npos) << r.out;
    }
}

}  // namespace
