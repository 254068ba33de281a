// The golden replays: one committed run of each mode (tests/golden/, made by
// scripts/golden-replays) must play back frame for frame to the final state
// recorded in it, and that state must be the one listed here. A compiler,
// flag or library change that alters any floating-point step of the game
// fails here first; on the server it would refuse every daily recorded
// before it. A change meant to alter play records them again and updates
// this table in the same commit.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/scenarios/RunVortalin.h"

namespace {

struct Golden {
    const char* name;
    const char* finalState;  // the hash of the replay's "end" line
};

const Golden kGolden[] = {
    {"classic", "dd893b60945de5f8"},
    {"stage", "46bf721a2ab24f2d"},
    {"hundred", "70bf6bd151ba4824"},
    {"daily", "497681a66bc03b7a"},
};

void PrintTo(const Golden& golden, std::ostream* out) {
    *out << golden.name;
}

std::string endHash(const std::filesystem::path& path) {
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string key, frame, hash;
        if (words >> key >> frame >> hash && key == "end") return hash;
    }
    return {};
}

class GoldenReplay : public testing::TestWithParam<Golden> {};

TEST_P(GoldenReplay, PlaysBackToItsRecordedFinalState) {
    const Golden golden = GetParam();
    const std::filesystem::path file =
        std::filesystem::path(VORTALIN_SOURCE_DIR) / "tests/golden" / (std::string(golden.name) + ".replay");
    ASSERT_EQ(endHash(file), golden.finalState) << file << " is not the replay this table names";
    const scenarios::Result run = scenarios::runProgram("--headless --replay " + file.string());
    EXPECT_EQ(run.status, 0) << run.out.substr(0, 2000);
    EXPECT_NE(run.out.find("{\"frame\":"), std::string::npos) << run.out.substr(0, 2000);
}

INSTANTIATE_TEST_SUITE_P(Modes, GoldenReplay, testing::ValuesIn(kGolden),
                         [](const testing::TestParamInfo<Golden>& test) {
                             return std::string(test.param.name);
                         });

}  // namespace
