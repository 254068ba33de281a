// The program's command line and the ends of its runs: what a script user or
// a test harness sees when an option, a folder or a script is not what it
// should be.
#include <gtest/gtest.h>

#include <string>

#include "tests/scenarios/RunVortalin.h"

namespace {

using scenarios::Result;
using scenarios::runProgram;

TEST(CommandLine, TheBotStopsAClassicGameAtItsTurnLimitAndSaysSo) {
    const std::string data = (scenarios::scratchDir() / "bot-data").string();
    Result r = runProgram("--headless --data " + data + " --autoplay default --start classic --turns 3");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("\"turns\":3,"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"stopped\":\"turn limit\""), std::string::npos) << r.out;

    Result bad = runProgram("--headless --autoplay default --start classic --turns 0");
    EXPECT_EQ(bad.status, 2) << bad.out;
    EXPECT_NE(bad.out.find("--turns takes"), std::string::npos) << bad.out;
}

}  // namespace
