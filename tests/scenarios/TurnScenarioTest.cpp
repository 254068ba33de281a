// Whole games through the runner: a classic game to its game over, a small
// stage to its clear, a hundred-ball volley to its result, and the replay of
// a seed and a script.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/game/MapFixtures.h"
#include "tests/scenarios/RunVortalin.h"
#include "tests/scenarios/ScenarioSupport.h"

namespace {

using scenarios::cell;
using scenarios::dumpsOf;
using scenarios::hasPopup;
using scenarios::Result;
using scenarios::runVortalin;
using scenarios::StageAssets;

// Aims that leave the field's middle alone, one volley each, each played
// until the board is ready again or the game has ended.
std::string classicVolleys(int volleys) {
    // Seven aims used in rotation: volley 0 and volley 7 both aim at 120. They are fixed, so the
    // script is the same text on each call.
    const int xs[] = {120, 600, 250, 470, 360, 180, 540};
    std::string script = "start classic\nuntil game.order=3\ndump\n";
    // A dump follows each volley whether or not the game still runs, so the script yields volleys
    // + 1 dumps: 41 for 40. The extra second lets the rows advance and the board become ready
    // before the dump.
    for (int i = 0; i < volleys; ++i) {
        const std::string x = std::to_string(xs[i % 7]);
        script += "touch down " + x + " 700\ntouch up " + x +
                  " 700\nuntil game.flying=0 within 60\nseconds 1\ndump\n";
    }
    return script;
}

// Dump 0 is taken before the first shot and must show turn 1, which is why lastTurn starts at 0.
// From there the turn grows by one per dump, up to and including the dump that shows the game
// over.
TEST(TurnScenario, AClassicGamePlaysToItsGameOverTurnByTurnAndReplaysExactly) {
    const std::string script = classicVolleys(40);
    Result first = runVortalin("--seed 11", script);
    ASSERT_EQ(first.status, 0) << first.out;
    const std::vector<rapidjson::Document> dumps = dumpsOf(first.out);
    ASSERT_EQ(dumps.size(), 41u);
    int lastTurn = 0;
    bool over = false;
    for (const rapidjson::Document& dump : dumps) {
        ASSERT_TRUE(dump["game"].IsObject());
        const int turn = dump["game"]["turn"].GetInt();
        const int order = dump["game"]["order"].GetInt();
        // Volleys left in the script after the end must change nothing, so from here on the turn
        // has to stay at the last one counted.
        if (over) {
            EXPECT_EQ(turn, lastTurn) << "nothing moves after the game is over";
            continue;
        }
        EXPECT_EQ(turn, lastTurn + 1) << "one row advance per volley";
        lastTurn = turn;
        if (order == 12) {
            over = true;
            EXPECT_TRUE(hasPopup(dump, 105)) << "the continue offer";
            bool bottomRowHeld = false;
            // A cell holding something is an array and an empty one is null. One held cell in row
            // 0, across the 11 columns, is what ended the game.
            for (int col = 0; col < 11; ++col) bottomRowHeld = bottomRowHeld || cell(dump, col, 0).IsArray();
            EXPECT_TRUE(bottomRowHeld);
        } else {
            EXPECT_EQ(order, 3);
            EXPECT_FALSE(hasPopup(dump, 105));
        }
    }
    EXPECT_TRUE(over) << "forty volleys at fixed aims lose the game";

    Result second = runVortalin("--seed 11", script);
    // The whole output is compared, not just the dumps, so anything printed that varies between
    // runs, such as a time or a duration, would break this.
    EXPECT_EQ(first.out, second.out) << "the same seed and script replay the same game";
}

TEST(TurnScenario, ASmallStageIsClearedAfterTheVolleyThatBrokeItsLastBlock) {
    StageAssets assets;
    // Eleven rows; one block of durability 1 on the bottom map row, column 5,
    // which the board's row 2 holds right above the launch point.
    level_testing::Layer kinds = level_testing::filledLayer(11), values = level_testing::filledLayer(11);
    kinds[10][5] = 1;
    values[10][5] = 1;
    assets.write("mapdata1.txt", level_testing::mapText(kinds, values));
    assets.write("gamedata_savelv.txt", "stageinfo1=1,0,0,1,\r\n");

    // The four dumps follow one shot: ready, block broken, order 12 reached, and half a second
    // later. The turn starts at 11, one for each map row, and becomes 12 with the advance after
    // the volley.
    Result r = runVortalin(assets.arg(),
                           "start stage 1\nuntil game.order=3\ndump\n"
                           "touch down 360 800\ntouch up 360 800\nuntil game.progress=1\ndump\n"
                           "until game.order=12\ndump\nseconds 0.5\ndump\n");
    ASSERT_EQ(r.status, 0) << r.out;
    const std::vector<rapidjson::Document> dumps = dumpsOf(r.out);
    ASSERT_EQ(dumps.size(), 4u);
    EXPECT_EQ(dumps[0]["game"]["mode"].GetInt(), 4);
    EXPECT_EQ(dumps[0]["game"]["target"].GetInt(), 1);
    EXPECT_EQ(dumps[0]["game"]["balls"].GetInt(), 1) << "the stage's rule";
    EXPECT_EQ(dumps[0]["game"]["turn"].GetInt(), 11);
    ASSERT_TRUE(cell(dumps[0], 5, 2).IsArray());

    // Broken, but the volley is still out: not cleared yet.
    EXPECT_TRUE(cell(dumps[1], 5, 2).IsNull());
    EXPECT_NE(dumps[1]["game"]["order"].GetInt(), 12);
    EXPECT_EQ(dumps[1]["game"]["turn"].GetInt(), 11);

    EXPECT_EQ(dumps[2]["game"]["turn"].GetInt(), 12) << "the rows moved before the clear";
    // The result is not up yet when order 12 is first reached; it appears within the next half
    // second, hence the separate fourth dump.
    EXPECT_FALSE(hasPopup(dumps[2], 105));
    EXPECT_TRUE(hasPopup(dumps[3], 105)) << "the stage result";
}

TEST(TurnScenario, AStageWhoseMapIsRefusedDoesNotStart) {
    StageAssets assets;
    assets.write("mapdata1.txt",
                 level_testing::mapText(level_testing::filledLayer(5, 1), level_testing::filledLayer(5)));
    Result r = runVortalin(assets.arg(), "start stage 1\ndump\n");
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("could not start"), std::string::npos) << r.out;
    // The script asks for a dump right after the start line, so finding none shows that the
    // refusal ended the script there.
    EXPECT_EQ(r.out.find("{\"frame\""), std::string::npos) << "the run stops at the start line";
}

TEST(TurnScenario, AHundredBallVolleyEndsInItsResult) {
    // The seed fixes the game, and the limit of 120 seconds leaves time for all hundred balls to
    // come back.
    Result r = runVortalin("--seed 5",
                           "start hundred\nuntil game.order=3\ndump\n"
                           "touch down 360 900\ntouch up 360 900\nuntil game.order=12 within 120\ndump\n");
    ASSERT_EQ(r.status, 0) << r.out;
    const std::vector<rapidjson::Document> dumps = dumpsOf(r.out);
    ASSERT_EQ(dumps.size(), 2u);
    EXPECT_EQ(dumps[0]["game"]["mode"].GetInt(), 3);
    EXPECT_EQ(dumps[0]["game"]["balls"].GetInt(), 100);
    EXPECT_EQ(dumps[1]["game"]["flying"].GetInt(), 0);
    EXPECT_GT(dumps[1]["game"]["score"].GetInt(), 0);
    // Here the result is already up in the dump taken on reaching order 12, with no further wait
    // as in the stage test.
    EXPECT_TRUE(hasPopup(dumps[1], 105));
}

}  // namespace
