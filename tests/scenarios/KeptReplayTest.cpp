// Kept replays: a recorded run keeps the replay of each game that reaches
// its result, ending where the result shows, and that replay plays back.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/scenarios/ScenarioSupport.h"

namespace {

// However the day's game is begun (a script's start, the menu's Daily
// button pressed, a real tap on it), its kept replay holds the daily from
// its start on and plays back to the result, and so does the whole run's.
TEST(KeptReplay, ADailyGameOverKeepsAReplayThatPlaysBackToTheResult) {
    namespace fs = std::filesystem;
    const std::string menu = "until scene=MainMenuScene\nseconds 1\n";
    const std::pair<const char*, std::string> starts[] = {
        {"start", "start daily 2026-12-20\n"},
        {"press", menu + "press 25\n"},
        // The Daily button in the menu's top bar.
        {"tap", menu + "touch down 216 1008\nframes 2\ntouch up 216 1008\n"},
    };
    for (const auto& [how, start] : starts) {
        SCOPED_TRACE(how);
        fs::remove_all(scenarios::scratchDir() / "data");
        std::string script = start + "until game.order=3\n";
        for (int i = 0; i < 60; ++i)
            script += "touch down 700 200\ntouch up 700 200\nuntil game.flying=0 within 60\nseconds 1\n";
        script += "until popups=105 within 60\nseconds 1\n";
        const std::string whole = (scenarios::scratchDir() / "run.rep").string();
        scenarios::Result run = scenarios::runVortalin("--date 2026-12-20 --record " + whole, script);
        ASSERT_EQ(run.status, 0) << run.out;

        std::vector<fs::path> kept;
        for (const auto& entry : fs::directory_iterator(scenarios::scratchDir() / "data" / "replays"))
            kept.push_back(entry.path());
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_NE(kept[0].filename().string().find("-daily.txt"), std::string::npos) << kept[0];

        // The daily alone, and the whole run with the menu before it.
        for (const std::string& replay : {kept[0].string(), whole}) {
            scenarios::Result played = scenarios::runProgram("--headless --replay " + replay);
            ASSERT_EQ(played.status, 0) << replay << ": " << played.out.substr(0, 400);
            auto dumps = scenarios::dumpsOf(played.out);
            ASSERT_EQ(dumps.size(), 1u);
            EXPECT_TRUE(scenarios::hasPopup(dumps[0], 105));
            EXPECT_EQ(dumps[0]["game"]["order"].GetInt(), 12);
            EXPECT_STREQ(dumps[0]["game"]["daily"]["date"].GetString(), "2026-12-20");
        }
    }
}

}  // namespace
