/*
 * Checks how MapReader parses map texts and stage rules and what it does with bad input. Maps come
 * from the built package, from fixture texts and from damaged copies of a good fixture; a map is
 * either returned whole or refused with a log line giving its name and the reason. SearchPathScope
 * points the shared file utility at one directory while a test needs it. The last test writes a
 * rule into a text and parses it back, so that writer and reader have to agree.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "engine/FileUtil.h"
#include "engine/Log.h"
#include "game/MapReader.h"
#include "tests/engine/TempDir.h"
#include "tests/game/MapFixtures.h"
#include "util/StringUtil.h"

namespace {

using level_testing::filledLayer;
using level_testing::Layer;
using level_testing::mapText;

// Points the file utility at one directory for the test's life.
class SearchPathScope {
  public:
    explicit SearchPathScope(const std::string& dir) : saved_(engine::FileUtil::instance().searchPaths()) {
        engine::FileUtil::instance().setSearchPaths({dir});
    }
    // Runs also when an ASSERT leaves the test early, so a failing test does not pass its
    // directory on to the next.
    ~SearchPathScope() { engine::FileUtil::instance().setSearchPaths(saved_); }

  private:
    std::vector<std::string> saved_;
};

TEST(MapReader, ReadsEveryGeneratedMapWhole) {
    SearchPathScope package(VORTALIN_PACKAGE_DIR);
    ASSERT_TRUE(engine::FileUtil::instance().isFileExist(MapReader::stageMapName(1)))
        << "the package's maps are built with the project";

    std::vector<std::string> names;
    // Stops at the first missing number, so the count below also shows that maps 1 to 2999 have no
    // gap.
    for (int stage = 1; engine::FileUtil::instance().isFileExist(MapReader::stageMapName(stage)); ++stage)
        names.push_back(MapReader::stageMapName(stage));
    for (int number = 1; number <= 10; ++number) names.push_back(MapReader::hundredBallMapName(number));
    EXPECT_GE(names.size(), 2999u + 10u);

    engine::LogCapture log;
    for (const std::string& name : names) {
        const std::optional<MapData> map = MapReader::readMap(name);
        ASSERT_TRUE(map) << name;
        EXPECT_EQ(map->header.width, kMapColumns) << name;
        EXPECT_GE(map->header.height, kMapMinRows) << name;
        EXPECT_EQ(map->cells.size(), static_cast<std::size_t>(map->header.width * map->header.height))
            << name;
        for (const MapCell& cell : map->cells) {
            ASSERT_TRUE(cell.m_eKind >= 0 && cell.m_eKind <= 24) << name << " kind " << cell.m_eKind;
            ASSERT_GE(cell.m_nValue, 0) << name;
        }
    }
    EXPECT_TRUE(log.lines().empty());
}

// The kinds of one layer as a plain split of its row lines sees them.
std::vector<int> layerKinds(const std::string& text, const std::string& layer) {
    std::vector<int> kinds;
    // Each search finds the end of a line and + 2 passes its CR LF. In an empty text both searches
    // give npos, npos + 2 wraps to 1, and the loop then finds nothing.
    std::size_t at = text.find("\r\n", text.find(layer)) + 2;  // past the name
    at = text.find("\r\n", at) + 2;                            // past "data="
    // A blank line has its CR LF right at `at`, so `end > at` fails and the walk stops before the
    // next layer.
    for (std::size_t end; (end = text.find("\r\n", at)) != std::string::npos && end > at; at = end + 2)
        for (const std::string& value : StringUtil::split(text.substr(at, end - at), ","))
            kinds.push_back(std::stoi(value));
    return kinds;
}

TEST(MapReader, GeneratedMapsGiveTheKindsOfTheirFirstLayer) {
    SearchPathScope package(VORTALIN_PACKAGE_DIR);
    for (const std::string& name :
         {MapReader::stageMapName(1), MapReader::stageMapName(2999), MapReader::hundredBallMapName(1)}) {
        const std::string text = engine::FileUtil::instance().readText(name).value_or("");
        const std::vector<int> expected = layerKinds(text, "Tile Layer 1");
        const std::optional<MapData> map = MapReader::readMap(name);
        ASSERT_TRUE(map) << name;
        std::vector<int> kinds;
        for (const MapCell& cell : map->cells) kinds.push_back(cell.m_eKind);
        // Two separate readings are compared in file order, so a skipped or doubled cell shifts
        // the ones after it and shows up.
        EXPECT_EQ(kinds, expected) << name;
        EXPECT_EQ(map->rowCount(), map->header.height) << name;
        EXPECT_GT(std::count_if(kinds.begin(), kinds.end(), [](int kind) { return kind != 0; }), 0) << name;
    }
}

TEST(MapReader, ReadsTheLayersInLockStep) {
    Layer kinds = filledLayer(12);
    Layer values = filledLayer(12);
    kinds[0] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 24};
    values[0][0] = 1001;  // four digits at the start of a row line are fine in layer 2
    values[0][5] = 123456;
    // The last cell, at index 11 * 11 + 10 = 131 of 132, is right only if both layers have moved
    // on together through all the cells before it.
    kinds[11][10] = 20;
    values[11][10] = 7;

    const std::optional<MapData> map = MapReader::parseMap(mapText(kinds, values), "fixture");
    ASSERT_TRUE(map);
    ASSERT_EQ(map->cells.size(), 132u);
    EXPECT_EQ(map->header.height, 12);
    EXPECT_EQ(map->header.tileWidth, 64);
    EXPECT_EQ(map->header.orientation, "orthogonal");
    for (int col = 0; col < 11; ++col) EXPECT_EQ(map->at(col, 0).m_eKind, kinds[0][col]);
    EXPECT_EQ(map->at(0, 0).m_nValue, 1001);
    EXPECT_EQ(map->at(5, 0).m_nValue, 123456);
    EXPECT_EQ(map->at(10, 11).m_eKind, 20);
    EXPECT_EQ(map->at(10, 11).m_nValue, 7);
}

TEST(MapReader, LayerTwoMayHoldMoreValuesThanLayerOne) {
    Layer values = filledLayer(11, 3);
    // Layer 2 now holds 121 + 1 + 11 = 133 values. Reading ends with layer 1's 121 cells, so the 9
    // and the row of 4s are ignored.
    values.back().push_back(9);
    values.push_back(std::vector<int>(11, 4));
    const std::optional<MapData> map = MapReader::parseMap(mapText(filledLayer(11, 1), values), "fixture");
    ASSERT_TRUE(map);
    ASSERT_EQ(map->cells.size(), 121u);
    EXPECT_EQ(map->cells.back().m_nValue, 3);
}

struct BadMap {
    const char* reason;
    std::string text;
    const char* logFragment;
};

// Changes the first match only. If `what` is not in the text, find gives npos and replace throws
// std::out_of_range, so a pattern that no longer fits cannot quietly leave the map good.
std::string replaced(std::string text, const std::string& what, const std::string& with) {
    return text.replace(text.find(what), what.size(), with);
}

std::vector<BadMap> badMaps() {
    // Eleven rows is the smallest height accepted, so a case built from this text is refused for
    // its one change alone.
    const std::string good = mapText(filledLayer(11, 1), filledLayer(11, 0));
    Layer shortValues = filledLayer(11, 0);
    shortValues.back().pop_back();
    Layer wideFirstKind = filledLayer(11, 1);
    wideFirstKind[4][0] = 1000;
    const std::string layer2At = "type=Tile Layer 2\r\ndata=\r\n";
    // Cells are counted from 1 in the log, so `1,x,` breaks cell 2. A comma after layer 1's last
    // value is reported as layer 2 being short. With LF line ends the name is still in the text,
    // yet the layer counts as not found. Fourteen nines exceed a 32-bit int and are refused like a
    // letter.
    return {
        {"empty file", "", "no \"Tile Layer 1\""},
        {"no layer 1", replaced(good, "Tile Layer 1", "Tile Layer 3"), "no \"Tile Layer 1\""},
        {"no layer 2", good.substr(0, good.find("[layer]\r\ntype=Tile Layer 2")), "no \"Tile Layer 2\""},
        {"layer 2 one value short", mapText(filledLayer(11, 1), shortValues), "fewer values"},
        {"letter in layer 1", replaced(good, "1,1,", "1,x,"), "layer 1 holds no number at cell 2"},
        {"letter in layer 2", replaced(good, layer2At + "0,0,", layer2At + "0,0a,"),
         "layer 2 holds no number at cell 2"},
        {"empty value", replaced(good, "1,1,", "1,,"), "layer 1 holds no number at cell 2"},
        {"negative value", replaced(good, layer2At + "0,", layer2At + "-1,"),
         "layer 2 holds no number at cell 1"},
        {"four digits opening a layer 1 row", mapText(wideFirstKind, filledLayer(11, 0)),
         "layer 1 holds no number"},
        {"ten rows", mapText(filledLayer(10, 1), filledLayer(10, 0)), "110 cells, fewer than 11 rows"},
        {"trailing comma after the last row", replaced(good, "1\r\n\r\n[layer]", "1,\r\n\r\n[layer]"),
         "layer 2 has fewer values"},
        {"LF line ends", StringUtil::replaceAll(good, "\r\n", "\n"), "no \"Tile Layer 1\""},
        {"a value too long for an int", replaced(good, layer2At + "0,0,", layer2At + "0,99999999999999,"),
         "layer 2 holds no number at cell 2"},
    };
}

TEST(MapReader, RefusesABadMapWithOneLogLine) {
    for (const BadMap& bad : badMaps()) {
        engine::LogCapture log;
        EXPECT_FALSE(MapReader::parseMap(bad.text, "map/bad.txt")) << bad.reason;
        // Asserted before the messages below use lines()[0], which needs at least one line.
        ASSERT_EQ(log.lines().size(), 1u) << bad.reason;
        EXPECT_EQ(log.count("[kyx] map map/bad.txt refused"), 1) << bad.reason << ": " << log.lines()[0];
        EXPECT_EQ(log.count(bad.logFragment), 1) << bad.reason << ": " << log.lines()[0];
    }
}

TEST(MapReader, RefusesAnOversizedFileWithOneLogLine) {
    engine::testing::TempDir dir;
    std::string text = mapText(filledLayer(11, 1), filledLayer(11, 0));
    // A good map followed by as many spaces as the limit has bytes is over it by the map's own
    // length, so size is what gets it refused.
    text.append(engine::FileUtil::kMaxDocumentBytes, ' ');
    dir.write("map/huge.txt", text);
    SearchPathScope scope(dir.dir());
    engine::LogCapture log;
    EXPECT_FALSE(MapReader::readMap("map/huge.txt"));
    EXPECT_EQ(log.count("larger than"), 1);
    EXPECT_EQ(log.count("[kyx] map map/huge.txt refused"), 1);
}

TEST(MapReader, RefusesAMissingFileWithOneLogLine) {
    engine::LogCapture log;
    EXPECT_FALSE(MapReader::readMap("map/no-such-map.txt"));
    EXPECT_EQ(log.count("[kyx]"), 1);
    EXPECT_EQ(log.count("cannot be read"), 1);
}

struct RuleCase {
    const char* name;
    std::string text;
    int stage;
    // Empty with 0 log lines means the stage is not listed; empty with 1 means its entry was found
    // but is malformed.
    std::optional<StageRule> expected;
    int logLines;
};

TEST(MapReader, FindsTheRuleOfAStage) {
    // The digit 1 also opens 10 and 12, so the stage number has to match whole, whichever line
    // comes first.
    const std::string ordered = "stageinfo1=4,0,0,1,\r\nstageinfo2=5,3,2,1,\r\nstageinfo10=10,2,0,1,\r\n";
    const std::string reversed = "stageinfo10=10,2,0,1,\r\nstageinfo1=4,0,0,1,\r\n";
    // 999999999 fits an int and is read, while twelve digits, or twenty after a minus sign, are
    // refused with a log line. The fourth number needs its closing comma too, and a comma on the
    // next line does not make up for it.
    const RuleCase cases[] = {
        {"first entry", ordered, 1, StageRule{4, 0, 0, 1}, 0},
        {"middle entry", ordered, 2, StageRule{5, 3, 2, 1}, 0},
        {"stage 10 after stage 1", ordered, 10, StageRule{10, 2, 0, 1}, 0},
        {"stage 1 after stage 10", reversed, 1, StageRule{4, 0, 0, 1}, 0},
        {"absent", ordered, 3, std::nullopt, 0},
        {"prefix of a listed stage only", "stageinfo12=1,1,1,1,", 1, std::nullopt, 0},
        {"last comma missing", "stageinfo3=6,1,0,1\r\nstageinfo4=1,1,1,1,", 3, std::nullopt, 1},
        {"not a number", "stageinfo3=6,x,0,1,", 3, std::nullopt, 1},
        {"key at the end of the text", "stageinfo3", 3, std::nullopt, 1},
        {"nine digits", "stageinfo3=999999999,1,0,1,", 3, StageRule{999999999, 1, 0, 1}, 0},
        {"twelve digits", "stageinfo3=999999999999,1,0,1,", 3, std::nullopt, 1},
        {"twenty negative digits", "stageinfo3=1,-99999999999999999999,0,1,", 3, std::nullopt, 1},
    };
    for (const RuleCase& rule : cases) {
        engine::LogCapture log;
        const std::optional<StageRule> found = MapReader::parseStageRule(rule.text, rule.stage);
        EXPECT_EQ(log.count("[kyx]"), rule.logLines) << rule.name;
        // Has to stop the test on a mismatch, as the checks below dereference both optionals.
        ASSERT_EQ(found.has_value(), rule.expected.has_value()) << rule.name;
        if (!found) continue;
        EXPECT_EQ(found->initBall, rule.expected->initBall) << rule.name;
        EXPECT_EQ(found->initDurability, rule.expected->initDurability) << rule.name;
        EXPECT_EQ(found->durabilityStep, rule.expected->durabilityStep) << rule.name;
        EXPECT_EQ(found->rowsPerTurn, rule.expected->rowsPerTurn) << rule.name;
    }
}

// A saved entry replaces its own line, or goes where the increasing stage
// order puts it, and every other byte of the file stays.
TEST(MapReader, ASavedStageRuleReplacesItsEntryOrJoinsInStageOrder) {
    // Differs from the rules already in the texts, so reading back an old entry cannot pass.
    const StageRule rule{7, 50, 5, 1};
    struct Case {
        const char* what;
        std::string text;
        int stage;
        std::string expected;
    };
    const std::string two = "stageinfo1=4,0,0,1,\r\nstageinfo10=6,1,0,1,\r\n";
    // Order goes by number, not by text, so 5 is placed before 10. A last line without CR LF gets
    // one when a new entry follows it, while replacing such a line leaves its end as it was.
    const Case cases[] = {
        {"replaced", two, 10, "stageinfo1=4,0,0,1,\r\nstageinfo10=7,50,5,1,\r\n"},
        {"stage 1, not stage 10", "stageinfo10=6,1,0,1,\r\nx", 1,
         "stageinfo1=7,50,5,1,\r\nstageinfo10=6,1,0,1,\r\nx"},
        {"between", two, 5, "stageinfo1=4,0,0,1,\r\nstageinfo5=7,50,5,1,\r\nstageinfo10=6,1,0,1,\r\n"},
        {"at the end", two, 11, two + "stageinfo11=7,50,5,1,\r\n"},
        {"after a last line without its end", "stageinfo1=4,0,0,1,", 2,
         "stageinfo1=4,0,0,1,\r\nstageinfo2=7,50,5,1,\r\n"},
        {"a new file", "", 3, "stageinfo3=7,50,5,1,\r\n"},
        {"a last entry without its line end", "stageinfo3=1,1,1,1,", 3, "stageinfo3=7,50,5,1,"},
    };
    for (const Case& c : cases) {
        const std::string out = MapReader::withStageRule(c.text, c.stage, rule);
        EXPECT_EQ(out, c.expected) << c.what;
        // An empty optional never equals a rule, so an output the parser refuses fails here as
        // well.
        EXPECT_EQ(MapReader::parseStageRule(out, c.stage), rule) << c.what;
    }
}

}  // namespace
