// The single-player loop a person plays: the menu, a stage, its result with
// stars, the next stage, the menu again; and a second launch on the same
// data folder that finds the progress as it was left.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/game/MapFixtures.h"
#include "tests/scenarios/ScenarioSupport.h"

namespace {

using scenarios::dumpsOf;
using scenarios::hasPopup;
using scenarios::Result;
using scenarios::StageAssets;

// Fires straight up, waits for the result screen and its animations.
const char* const kClearTheStage =
    "until game.order=3\n"
    "touch down 360 800\ntouch up 360 800\n"
    "until popups=105 within 30\n"
    "seconds 4\n";

TEST(ProgressLoop, ClearStageOneGoOnClearStageTwoAndFindBothAfterARelaunch) {
    StageAssets assets;
    assets.write("mapdata1.txt", level_testing::oneBlockStage());
    assets.write("mapdata2.txt", level_testing::oneBlockStage());
    assets.write("gamedata_savelv.txt", "stageinfo1=1,0,0,1,\r\nstageinfo2=1,0,0,1,\r\n");
    std::filesystem::remove_all(scenarios::scratchDir() / "data");

    std::string script = "seconds 3\npress 10001\n";  // the menu's card of stage 1
    script += kClearTheStage;
    script += "dump\npress 6\n";  // next stage
    script += kClearTheStage;
    script += "dump\npress 1\nuntil scene=MainMenuScene\nseconds 1\ndump\n";  // exit to the menu
    Result first = scenarios::runVortalin(assets.arg(), script);
    ASSERT_EQ(first.status, 0) << first.out;
    auto dumps = dumpsOf(first.out);
    ASSERT_EQ(dumps.size(), 3u) << first.out;
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE("stage " + std::to_string(i + 1));
        EXPECT_EQ(dumps[i]["game"]["mode"].GetInt(), 4);
        EXPECT_TRUE(hasPopup(dumps[i], 105)) << "the stage result";
    }
    const auto& stages = dumps[2]["record"]["stages"];
    ASSERT_GE(stages.Size(), 2u);
    EXPECT_GE(stages[0].GetInt(), 1) << "stars of stage 1";
    EXPECT_GE(stages[1].GetInt(), 1) << "stars of stage 2";

    // A second process on the same data folder.
    Result second =
        scenarios::runVortalin(assets.arg(), "seconds 3\ndump\npress 10003\nuntil game.order=3\ndump\n");
    auto again = dumpsOf(second.out);
    ASSERT_EQ(again.size(), 2u) << second.out;
    EXPECT_EQ(again[0]["scene"].GetString(), std::string("MainMenuScene"));
    EXPECT_EQ(scenarios::toJson(again[0]["record"]["stages"]), scenarios::toJson(stages))
        << "the stars are kept";
    EXPECT_EQ(again[1]["game"]["mode"].GetInt(), 4) << "stage 3 is open and starts";
}

TEST(ProgressLoop, AClassicBestScoreSurvivesARelaunch) {
    std::filesystem::remove_all(scenarios::scratchDir() / "data");
    std::string script = "start classic\n";
    for (int i = 0; i < 40; ++i) {
        script += "until game.order=3 within 60\ntouch down 100 900\ntouch up 100 900\nframes 2\n";
        script += "until game.flying=0 within 60\nframes 30\n";
    }
    Result first = scenarios::runVortalin("--seed 3", script + "dump\n");
    (void)first;
    Result second = scenarios::runVortalin("", "seconds 3\ndump\n");
    auto dumps = dumpsOf(second.out);
    ASSERT_EQ(dumps.size(), 1u) << second.out;
    EXPECT_GT(dumps[0]["record"]["classicBest"].GetInt(), 0) << first.out.substr(0, 2000);
}

}  // namespace
