// Kept replays: a recorded run keeps the replay of each game that reaches
// its result, ending where the result shows, and that replay plays back.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/scenarios/ScenarioSupport.h"

namespace {

TEST(KeptReplay, ADailyGameOverKeepsAReplayThatPlaysBackToTheResult) {
    namespace fs = std::filesystem;
    // Replays from an earlier run would spoil the count of one below.
    fs::remove_all(scenarios::scratchDir() / "data");
    std::string script = "start daily 2026-12-20\nuntil game.order=3\n";
    // The same losing play as in the daily tests: volleys at one spot until the board overflows,
    // with spare rounds that pass once the game is over.
    for (int i = 0; i < 60; ++i)
        script += "touch down 700 200\ntouch up 700 200\nuntil game.flying=0 within 60\nseconds 1\n";
    script += "until popups=105 within 60\nseconds 1\n";
    scenarios::Result run =
        scenarios::runVortalin("--record " + (scenarios::scratchDir() / "run.rep").string(), script);
    ASSERT_EQ(run.status, 0) << run.out;

    std::vector<fs::path> kept;
    for (const auto& entry : fs::directory_iterator(scenarios::scratchDir() / "data" / "replays"))
        kept.push_back(entry.path());
    // One finished game must leave one file, although the run as a whole is also recorded to
    // run.rep.
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_NE(kept[0].filename().string().find("-daily.txt"), std::string::npos) << kept[0];

    // No script is given, so the single dump expected below comes from the playback itself.
    scenarios::Result played = scenarios::runProgram("--headless --replay " + kept[0].string());
    ASSERT_EQ(played.status, 0) << played.out.substr(0, 400);
    auto dumps = scenarios::dumpsOf(played.out);
    ASSERT_EQ(dumps.size(), 1u);
    // Popup 105 is what the recording script waited for, so seeing it here shows that the replay
    // reaches the result and does not stop short of it.
    EXPECT_TRUE(scenarios::hasPopup(dumps[0], 105));
    EXPECT_EQ(dumps[0]["game"]["order"].GetInt(), 12);
}

}  // namespace
