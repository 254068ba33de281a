/*
 * Checks how LevelSource turns rule files, map files and random draws into the rows a game starts
 * and goes on with. The fixture cases write small files into a temporary package, call
 * LevelSource, and look at both the result and what it leaves in the hGameControl singleton. That
 * shared state (mode, stage numbers, loaded cells) makes the order of calls matter. The classic
 * row cases run on a seed and two counters carried from turn to turn, and the target score cases
 * are worked out by hand.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "engine/FileUtil.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "game/LevelSource.h"
#include "game/mapRuleInfo.h"
#include "progress/hGameControl.h"
#include "tests/engine/EngineTest.h"
#include "tests/engine/TempDir.h"
#include "tests/game/MapFixtures.h"

namespace {

using level_testing::filledLayer;
using level_testing::Layer;
using level_testing::mapText;

constexpr int kCols = 11;
constexpr int kBoardRows = 13;

// A fresh game control and a package made of the test's own files.
class LevelSourceTest : public engine::testing::EngineTest {
  protected:
    // The old paths are read before they are replaced, or TearDown would put the temporary
    // directory back. Dropping the singleton before fetching it makes a new one, so no mode, stage
    // number or cell list carries over from an earlier test.
    void SetUp() override {
        EngineTest::SetUp();
        savedPaths_ = engine::FileUtil::instance().searchPaths();
        engine::FileUtil::instance().setSearchPaths({package.dir()});
        hGameControl::destroyInstance();
        control = hGameControl::getInstance();
    }
    void TearDown() override {
        hGameControl::destroyInstance();
        engine::FileUtil::instance().setSearchPaths(savedPaths_);
        EngineTest::TearDown();
    }

    // A 16-row map: kind 1 everywhere, file row r holding value r in column 0
    // (value 0, so derived, on the bottom row) and 0 elsewhere.
    static std::string sixteenRowMap() {
        // Row 0 is the top of the file, so column 0 reads 100 there, 114 on file row 14 and 0 on
        // row 15. Each number names its row and shows later where that row ended up.
        Layer values = filledLayer(16);
        for (int row = 0; row < 15; ++row) values[row][0] = 100 + row;
        return mapText(filledLayer(16, 1), values);
    }

    engine::testing::TempDir package;
    hGameControl* control = nullptr;

  private:
    std::vector<std::string> savedPaths_;
};

TEST_F(LevelSourceTest, StageRulesComeFromTheRuleFileWithHighStagesReusingFiveHundredOn) {
    package.write("map/gamedata_savelv.txt",
                  "stageinfo1=4,0,0,1,\r\nstageinfo500=7,50,5,1,\r\nstageinfo501=8,51,5,1,\r\n"
                  "stageinfo1000=9,99,9,2,\r\n");
    struct Case {
        int stage;
        int initBall, initDurability, durabilityStep, rowsPerTurn;
    };
    // Stage 1000 still has its own entry, while 1001 takes that of 501 and 3000 that of 500. This
    // fits 500 + stage % 500 for stages above 1000.
    for (const Case& c :
         {Case{1, 4, 0, 0, 1}, Case{1000, 9, 99, 9, 2}, Case{1001, 8, 51, 5, 1}, Case{3000, 7, 50, 5, 1}}) {
        const mapRuleInfo* rule = LevelSource::loadStageLv(c.stage);
        ASSERT_NE(rule, nullptr) << c.stage;
        EXPECT_EQ(rule->m_nInitBall, c.initBall) << c.stage;
        EXPECT_EQ(rule->m_nInitDurability, c.initDurability) << c.stage;
        EXPECT_EQ(rule->m_nDurabilityStep, c.durabilityStep) << c.stage;
        EXPECT_EQ(rule->m_nRowsPerTurn, c.rowsPerTurn) << c.stage;
    }
    EXPECT_EQ(LevelSource::loadStageLv(2), nullptr);
}

TEST_F(LevelSourceTest, MissingRuleFileFallsBackToTheModeDefaults) {
    EXPECT_EQ(LevelSource::loadStageLv(1), nullptr);
    package.write("map/gamedata_savelv.txt", "");
    EXPECT_EQ(LevelSource::loadStageLv(1), nullptr);

    // The mode has to be set before create(), which picks its defaults by it: durability starts at
    // 1000 here and at 1 in classic.
    control->m_nGameMode = eGameMode_Stage;
    const mapRuleInfo* stage = mapRuleInfo::create();
    EXPECT_EQ(std::vector<int>({stage->m_nInitBall, stage->m_nInitDurability, stage->m_nDurabilityStep,
                                stage->m_nRowsPerTurn}),
              std::vector<int>({10, 1000, 1, 1}));
    control->m_nGameMode = eGameMode_Classic11;
    EXPECT_EQ(mapRuleInfo::create()->m_nInitDurability, 1);

    mapRuleInfo* rule = mapRuleInfo::createwithMapRuleInfo(1, 2, 3, 4);
    // A field of -1 in the argument keeps the old value, so merging (-1, 20, -1, 40) into (1, 2,
    // 3, 4) gives (1, 20, 3, 40).
    rule->setMapInfo(mapRuleInfo::createwithMapRuleInfo(-1, 20, -1, 40));
    EXPECT_EQ(std::vector<int>({rule->m_nInitBall, rule->m_nInitDurability, rule->m_nDurabilityStep,
                                rule->m_nRowsPerTurn}),
              std::vector<int>({1, 20, 3, 40}));
}

TEST_F(LevelSourceTest, MaxStageCountsMapsFromThreeThousandOnAndIsKept) {
    struct Case {
        std::vector<int> maps;
        int expected;
    };
    // Counting starts at map 3000 and stops at the first gap. With 3000 and 3001 present the
    // result is 3001, but with 3001 alone it stays 2999.
    for (const Case& c : {Case{{}, 2999}, Case{{3000, 3001}, 3001}, Case{{3001}, 2999}}) {
        engine::testing::TempDir maps;
        for (int stage : c.maps) maps.write("map/mapdata" + std::to_string(stage) + ".txt", "x");
        engine::FileUtil::instance().setSearchPaths({maps.dir()});
        // Zero marks the maximum as not yet looked up; without the reset the second case would get
        // the first case's 2999.
        control->m_nMaxStage = 0;
        EXPECT_EQ(LevelSource::getMaxStage(), c.expected);
    }
    package.write("map/mapdata3000.txt", "x");
    engine::FileUtil::instance().setSearchPaths({package.dir()});
    // The last case left 2999 in the control and nothing reset it, so the new map 3000 goes
    // unnoticed.
    EXPECT_EQ(LevelSource::getMaxStage(), 2999) << "probed once";
}

TEST_F(LevelSourceTest, SixteenRowMapStartsWithItsBottomElevenRowsAndQueuesTheRest) {
    package.write("map/mapdata7.txt", sixteenRowMap());
    const mapRuleInfo* rule = mapRuleInfo::createwithMapRuleInfo(10, 1000, 1, 1);
    std::optional<ColumnStocks> stocks = LevelSource::getStageInfo(7, true, *rule, kCols);
    ASSERT_TRUE(stocks);
    ASSERT_EQ(stocks->size(), 11u);
    EXPECT_EQ(control->m_aMapData.size(), 176u);

    // Column 0's stock lists the map's rows from the bottom up: the bottom
    // cell derives 1001, the one above carries its own value.
    const std::deque<StockEntry>& first = (*stocks)[0];
    ASSERT_EQ(first.size(), 16u);
    EXPECT_EQ(first[0], (StockEntry{1, 1001}));
    EXPECT_EQ(first[1], (StockEntry{1, 114}));
    EXPECT_EQ(first[15], (StockEntry{1, 100}));
    // Derived cells grow one step per map row.
    EXPECT_EQ((*stocks)[5][0].durability, 1001);
    EXPECT_EQ((*stocks)[5][1].durability, 1002);
    EXPECT_EQ((*stocks)[5][15].durability, 1016);

    // On 13 board rows the 11 starting rows fill rows 13 - 11 = 2 to 12, lowest first. The order
    // matters because the stock's front is the map's bottom row.
    const std::vector<int> rows =
        LevelSource::initialFillRows(LevelSource::startRows(eGameMode_Stage), kBoardRows);
    EXPECT_EQ(rows, std::vector<int>({2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    std::map<int, StockEntry> column0;
    for (int row : rows) {
        // `first` refers to the same deque that pop_front shortens, so each pass sees the next
        // entry. Rows 2, 3 and 12 receive 1001, 114 and 105, and after 11 pops the entries 104
        // down to 100 are left.
        column0[row] = first.front();
        (*stocks)[0].pop_front();
    }
    EXPECT_EQ(column0[2].durability, 1001);  // map bottom row on board row 2
    EXPECT_EQ(column0[12].durability, 105);  // file row 5 on the top row
    ASSERT_EQ(first.size(), 5u);             // the rows that enter one per turn
    EXPECT_EQ(first.front().durability, 104);

    EXPECT_EQ(LevelSource::initialFillRows(LevelSource::startRows(eGameMode_Classic11), kBoardRows),
              std::vector<int>({12}));
}

TEST_F(LevelSourceTest, RefusedMapStartsNoStageAndLeavesNoCells) {
    package.write("map/mapdata1.txt", mapText(filledLayer(10, 1), filledLayer(10)));
    // Cells are put in beforehand, so an empty list afterwards proves that a failed load clears
    // it.
    control->m_aMapData.assign(121, MapCell{1, 1});
    const mapRuleInfo* rule = mapRuleInfo::create();

    engine::LogCapture log;
    EXPECT_FALSE(LevelSource::getStageInfo(1, true, *rule, kCols));
    EXPECT_FALSE(LevelSource::getStageInfo(2, true, *rule, kCols));  // no file at all
    EXPECT_TRUE(control->m_aMapData.empty());
    EXPECT_EQ(log.count("[kyx]"), 2);
    // With false the stage starts from the cells already in the control instead of reading the
    // file, and the refusals above have emptied them.
    EXPECT_FALSE(LevelSource::getStageInfo(1, false, *rule, kCols)) << "nothing loaded to start from";
}

TEST_F(LevelSourceTest, LoadMapDataReadsTheMapOfTheCurrentMode) {
    package.write("map/mapdata3.txt", mapText(filledLayer(11, 1), filledLayer(11)));
    package.write("map/mapdata100ball_3.txt", mapText(filledLayer(12, 2), filledLayer(12)));
    // Both files carry number 3, so the mode alone decides which is read; 11 rows give 121 cells
    // and 12 give 132.
    control->m_nGameMode = eGameMode_Stage;
    ASSERT_TRUE(LevelSource::loadMapData(3));
    EXPECT_EQ(control->m_aMapData.size(), 121u);
    control->m_nGameMode = eGameMode_100Ball;
    ASSERT_TRUE(LevelSource::loadMapData(3));
    EXPECT_EQ(control->m_aMapData.size(), 132u);
    EXPECT_EQ(control->m_aMapData[0].m_eKind, 2);
}

TEST_F(LevelSourceTest, HundredBallMapFallsBackToMapOne) {
    struct Case {
        const char* name;
        int nowStage;
        std::vector<int> maps;
        std::vector<int> brokenMaps;
        int expectedMap;  // 0: nothing playable
        int logLines;
    };
    // The search runs up from the drawn number and turns to map 1 if it finds nothing. Map 0 would
    // have 11 rows, enough to be accepted, so number 0 leads to map 1 by rule and not through a
    // refusal. A broken map 1 is logged once, although it is both the drawn map and the fallback.
    const Case cases[] = {
        {"the drawn map", 5, {1, 5}, {}, 5, 0},
        {"the next map up", 3, {1, 5}, {}, 5, 0},
        {"none from the drawn number up", 7, {1, 5}, {}, 1, 0},
        {"number 0 means map 1 even when a map 0 exists", 0, {0, 1, 2}, {}, 1, 0},
        {"a broken map is skipped", 3, {1, 4}, {3}, 4, 1},
        {"map 1 broken and nothing else", 1, {}, {1}, 0, 1},
    };
    const mapRuleInfo* rule = mapRuleInfo::createwithMapRuleInfo(100, 10, 1, 0);
    for (const Case& c : cases) {
        engine::testing::TempDir maps;
        for (int number : c.maps) {
            // Map n is n + 10 rows tall, so the stocks tell which was taken.
            maps.write("map/mapdata100ball_" + std::to_string(number) + ".txt",
                       mapText(filledLayer(number + 11, 1), filledLayer(number + 11)));
        }
        for (int number : c.brokenMaps)
            maps.write("map/mapdata100ball_" + std::to_string(number) + ".txt", "?");
        engine::FileUtil::instance().setSearchPaths({maps.dir()});
        control->m_nNowStage = c.nowStage;

        engine::LogCapture log;
        const std::optional<ColumnStocks> stocks = LevelSource::get100BallInfo(*rule, kCols);
        EXPECT_EQ(log.count("[kyx]"), c.logLines) << c.name;
        if (c.expectedMap == 0) {
            EXPECT_FALSE(stocks) << c.name;
            continue;
        }
        ASSERT_TRUE(stocks) << c.name;
        EXPECT_EQ(control->m_nNowStage, c.expectedMap) << c.name;
        // The whole map ends up in the stock: map 5 is written with 5 + 11 = 16 rows, so column 0
        // holds 16 entries.
        EXPECT_EQ((*stocks)[0].size(), static_cast<std::size_t>(c.expectedMap + 11)) << c.name;
        EXPECT_EQ((*stocks)[0][0].durability, 11) << c.name;  // 10 + 1 on the bottom row
    }
}

// Plays the classic generator from turn 1 for `turns` turns the way the
// scene does: one row per turn, the counters starting at 0.
// `doublesDrawn` records the turns whose double counter was reset (early
// turns may draw a group of none).
std::vector<ClassicRow> classicRows(std::uint64_t seed, int turns, int cols = kCols,
                                    std::vector<bool>* doublesDrawn = nullptr) {
    engine::Random::instance().seed(seed);
    int bombCounter = 0;
    int doubleCounter = 0;
    std::vector<ClassicRow> rows;
    for (int turn = 1; turn <= turns; ++turn) {
        // The call changes both counters, and they must live across turns, or the spacing between
        // bombs and between doubles would be lost.
        rows.push_back(LevelSource::getClassicInfo(turn, cols, bombCounter, doubleCounter));
        // Read after the call, where 0 means this turn reset the counter. The row cannot tell, as
        // a group may hold no doubles.
        if (doublesDrawn) doublesDrawn->push_back(doubleCounter == 0);
    }
    return rows;
}

int countKinds(const ClassicRow& row, std::initializer_list<int> kinds) {
    return static_cast<int>(std::count_if(row.begin(), row.end(), [&](const std::optional<StockEntry>& e) {
        return e && std::find(kinds.begin(), kinds.end(), e->kind) != kinds.end();
    }));
}

TEST(ClassicRows, TheSameSeedGivesTheSameRows) {
    const std::vector<ClassicRow> first = classicRows(42, 120);
    EXPECT_EQ(classicRows(42, 120), first);
    EXPECT_NE(classicRows(43, 120), first);
}

TEST(ClassicRows, CountersFollowTheTurnNumber) {
    // Entries of a row (pickup, bomb, doubles, blocks) by turn: at least the
    // smallest and at most the largest block count, and the doubles a group holds.
    struct Limits {
        int turn;
        int minEntries, maxEntries;
        int minDoubles, maxDoubles;
    };
    const Limits table[] = {
        {1, 4, 7, 0, 0},   {19, 4, 7, 0, 1},   {20, 4, 8, 0, 1},   {30, 5, 8, 0, 1},
        {60, 6, 10, 1, 2}, {100, 7, 10, 2, 3}, {150, 7, 10, 3, 4}, {199, 7, 10, 3, 4},
    };
    for (std::uint64_t seed = 1; seed <= 150; ++seed) {
        std::vector<bool> doublesDrawn;
        const std::vector<ClassicRow> rows = classicRows(seed, 200, kCols, &doublesDrawn);
        // Turn 0 stands in for the last bomb and the last group, so the first bomb is due on turn
        // 4 or 5 and the first group on turns 4 to 6.
        int lastBomb = 0;
        int lastDouble = 0;
        for (int turn = 1; turn <= 200; ++turn) {
            const ClassicRow& row = rows[turn - 1];
            ASSERT_EQ(row.size(), 11u);
            const int entries = static_cast<int>(
                std::count_if(row.begin(), row.end(), [](auto& e) { return e.has_value(); }));
            const int bombs = countKinds(row, {7, 8});
            const int doubles = countKinds(row, {2});
            ASSERT_EQ(countKinds(row, {21}), 1) << "seed " << seed << " turn " << turn;
            // The 1 is the pickup. A kind outside these lists would raise the left side only and
            // fail here.
            ASSERT_EQ(entries, 1 + bombs + doubles + countKinds(row, {1, 3, 4, 5, 6}));
            for (const auto& entry : row)
                if (entry) {
                    ASSERT_EQ(entry->durability, turn);
                }
            ASSERT_LE(bombs, 1);
            if (bombs) {
                // After a bomb on turn 10 the next comes on 14 or 15: anything earlier fails here,
                // and a turn 15 without one fails in the other branch.
                ASSERT_TRUE(turn - lastBomb == 4 || turn - lastBomb == 5)
                    << "seed " << seed << " turn " << turn;
                lastBomb = turn;
            } else {
                ASSERT_LT(turn - lastBomb, 5) << "seed " << seed << " turn " << turn;
            }
            ASSERT_TRUE(doubles == 0 || doublesDrawn[turn - 1]);
            if (doublesDrawn[turn - 1]) {
                // Groups lie 4, 5 or 6 turns apart: a shorter gap fails here, and a sixth turn
                // without a reset fails in the other branch.
                ASSERT_GE(turn - lastDouble, 4) << "seed " << seed << " turn " << turn;
                if (turn >= 50) {
                    ASSERT_GT(doubles, 0) << "seed " << seed << " turn " << turn;
                }
                lastDouble = turn;
            } else {
                ASSERT_LT(turn - lastDouble, 6) << "seed " << seed << " turn " << turn;
            }
            for (const Limits& limits : table) {
                if (limits.turn != turn) continue;
                EXPECT_GE(entries, limits.minEntries) << "seed " << seed << " turn " << turn;
                EXPECT_LE(entries, limits.maxEntries) << "seed " << seed << " turn " << turn;
                if (doubles) {
                    EXPECT_GE(doubles, limits.minDoubles) << "seed " << seed << " turn " << turn;
                    EXPECT_LE(doubles, limits.maxDoubles) << "seed " << seed << " turn " << turn;
                }
            }
        }
    }
}

TEST(ClassicRows, TurnOneIsAPickupAndThreeToSixSmallBlocks) {
    // The keys are sorted, so the first and last are the smallest and largest counts seen. With 3
    // and 6 as the ends, four keys mean that 4 and 5 occurred too.
    std::map<int, int> blockCounts;
    for (std::uint64_t seed = 1; seed <= 300; ++seed) {
        const ClassicRow row = classicRows(seed, 1).front();
        EXPECT_EQ(countKinds(row, {7, 8, 2}), 0);
        ++blockCounts[countKinds(row, {1, 3, 4, 5, 6})];
    }
    EXPECT_EQ(blockCounts.begin()->first, 3);
    EXPECT_EQ(blockCounts.rbegin()->first, 6);
    EXPECT_EQ(blockCounts.size(), 4u);
}

TEST(ClassicRows, ANarrowBoardGivesEveryColumnAtMostOneEntryAndKeepsThePickup) {
    for (std::uint64_t seed = 1; seed <= 50; ++seed) {
        // On 11 columns later turns may hold up to 10 entries, more than 7 columns can take.
        // Whatever is left out must not be the pickup.
        for (const ClassicRow& row : classicRows(seed, 150, 7)) {
            ASSERT_EQ(row.size(), 7u);
            EXPECT_EQ(countKinds(row, {21}), 1);
        }
    }
}

TEST(TargetScore, WorkedOutByHand) {
    struct Case {
        const char* name;
        int board;
        std::vector<std::vector<bool>> stocks;
        int expected;
    };
    // The board part takes 60 % of the blocks, rounded down, as n and adds 10 * (1 + ... + n): 5
    // blocks give n = 3 and 60. The waiting part counts the breakable entries W over the r depths
    // that have one, and adds 10 * (1 + ... + W / r) for each such depth, in whole-number
    // division. With no such depth r is 0, and the expected sum is 0 rather than a division by
    // zero.
    const Case cases[] = {
        // S1 = 10 * (1..6) = 210; depths 2, 1, 1 -> W 4, r 3, W / r 1 -> 3 * 10.
        {"board and three waiting rows", 10, {{true, true, false}, {true, false, true}}, 240},
        {"board only: 60 % of 5 is 3", 5, {{}, {}}, 60},
        {"60 % of 9 floors to 5", 9, {}, 150},
        {"nothing breakable", 0, {{false, false}, {false}}, 0},
        // Only column 0's depth is looked at: one depth with 2 -> 10 + 20.
        {"deeper columns beyond the first", 0, {{true}, {true, true}}, 30},
        {"an empty waiting row does not count", 0, {{false, true}, {false, true}}, 30},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LevelSource::getTargetScore(c.board, c.stocks), c.expected) << c.name;
}

}  // namespace
