/*
 * Drives the static report functions of ReportUtil and compares what comes out with text written
 * in full: the table and content given to the Vantic sink, the lines in the log, and the JSON
 * lines of the kit. The fixture swaps the process-wide channels for fixed ones before each test
 * and puts the old ones back afterwards, so no test depends on the real time or network. The
 * layout tests run a table of lambdas, each paired with its expected text, under a fresh log
 * capture per row. The last tests build their own JsonLinesKit, and two of those call it directly
 * without going through ReportUtil.
 */
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "analytics/AnalyticsKit.h"
#include "analytics/ReportUtil.h"
#include "engine/Log.h"
#include "tests/engine/TempDir.h"

namespace {

struct Record {
    std::string table, content;
};

// Installs a fixed clock, a fixed network state and a Vantic sink that keeps
// what it gets; restores the previous channels afterwards.
class ReportUtilTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Saved before anything is replaced, because the channels are static and would otherwise
        // leak into the next test.
        previous_ = ReportUtil::channels();
        ReportUtil::Channels channels;
        channels.clockMillis = [] { return std::int64_t{1700000000123}; };
        channels.network = [] { return 3; };
        // The sink captures this fixture, so it must not stay installed after the fixture is gone;
        // TearDown sees to that.
        channels.vantic = [this](const std::string& table, const std::string& content) {
            records.push_back({table, content});
        };
        ReportUtil::setChannels(channels);
    }
    void TearDown() override { ReportUtil::setChannels(previous_); }

    std::vector<Record> records;

  private:
    ReportUtil::Channels previous_;
};

TEST_F(ReportUtilTest, EveryVanticLayoutWritesItsFieldsInOrder) {
    // The fixture's clock and network values as they appear in each content string. Cache and
    // check-in records carry them after their own first fields, while stage, item and shop records
    // begin with them, leading ampersand included.
    const std::string tn = "&uptime=1700000000123&network=3";
    struct Case {
        std::function<void()> report;
        std::string table, content;
    };
    // Arguments map to fields by position: ReportVanticStage(1, 1, 12, 3, 1, 0, 95, 4210) gives
    // state=1, sort=1, level_name=12 and so on to score=4210. A ninth argument adds volleys=17 at
    // the end; without it the field is absent. Message text is not escaped, so "a&b=c" comes
    // through as it is.
    const std::vector<Case> cases = {
        {[] { ReportUtil::ReportCache(ReportUtil::eCacheReport_NoToken, 0, "/ruby"); }, "kyx_an_cache",
         "report_id=80&err_code=0&err_msg=/ruby" + tn + "&writable=0"},
        {[] { ReportUtil::ReportCache(ReportUtil::eCacheReport_CheckIn, -7, "a&b=c"); }, "kyx_an_cache",
         "report_id=95&err_code=-7&err_msg=a&b=c" + tn + "&writable=0"},
        {[] { ReportUtil::ReportQiandao(1, 0, 2); }, "kyx_check_in",
         "pop_up=1&click_check=0&click_video=2" + tn},
        {[] { ReportUtil::ReportVanticStage(1, 1, 12, 3, 1, 0, 95, 4210); }, "kyx_stage",
         tn + "&state=1&sort=1&level_name=12&star=3&first_time=1&passed=0&duration=95&score=4210"},
        {[] { ReportUtil::ReportVanticStage(2, 1, 4, 0, 0, 0, 60, 380, 17); }, "kyx_stage",
         tn + "&state=2&sort=1&level_name=4&star=0&first_time=0&passed=0&duration=60&score=380&volleys=17"},
        {[] { ReportUtil::ReportVanticStage(3, 2, 0, 0, 0, 1, 0, 0); }, "kyx_stage",
         tn + "&state=3&sort=2&level_name=0&star=0&first_time=0&passed=1&duration=0&score=0"},
        {[] { ReportUtil::ReportVanticUseProp(0, 1, 1, 4, 0, 30); }, "kyx_item",
         tn + "&state=0&sort=1&level_name=1&item_name=4&num=0&ruby=30"},
        {[] { ReportUtil::ReportVanticUseProp(2, 1, 7, 0, 5, 120); }, "kyx_item",
         tn + "&state=2&sort=1&level_name=7&item_name=0&num=5&ruby=120"},
        {[] { ReportUtil::ReportVanticShop(2, 101, true, 0, 9); }, "kyx_shop",
         tn + "&action=2&shop_name=101&first=1&gametime=0&stage=9"},
        {[] { ReportUtil::ReportVanticShop(3, 0, false, 0, 1); }, "kyx_shop",
         tn + "&action=3&shop_name=0&first=0&gametime=0&stage=1"},
    };
    for (const Case& c : cases) {
        // Without this the records of earlier rows would add up and the size check below would
        // fail from the second row on.
        records.clear();
        engine::LogCapture log;
        c.report();
        // Has to be an ASSERT, since records[0] is read next.
        ASSERT_EQ(records.size(), 1u) << c.table;
        EXPECT_EQ(records[0].table, c.table);
        EXPECT_EQ(records[0].content, c.content);
        EXPECT_EQ(log.count("[Vantic] table: " + c.table + ", content: " + c.content), 1) << c.table;
    }
}

// The ids leave the program as plain numbers, as in report_id=80, so renumbering the enum changes
// what a stored report means.
TEST_F(ReportUtilTest, CacheReportIdsRunFromEightyToNinetyFive) {
    EXPECT_EQ(ReportUtil::eCacheReport_NoToken, 80);
    EXPECT_EQ(ReportUtil::eCacheReport_SdkRefused, 81);
    EXPECT_EQ(ReportUtil::eCacheReport_UseItem, 82);
    EXPECT_EQ(ReportUtil::eCacheReport_ClearStage, 89);
    EXPECT_EQ(ReportUtil::eCacheReport_CheckIn, 95);
}

TEST_F(ReportUtilTest, KitLogLinesAreWrittenAsThePlatformReadsThem) {
    struct Case {
        std::function<void()> report;
        std::string line;
    };
    // A null label prints as nothing after "label = ". Compute writes each attribute followed by a
    // comma and a space, so its line ends in ", " even when there are no attributes.
    const std::vector<Case> cases = {
        {[] { ReportUtil::ReportCounterEvent("EnterStage", "3"); },
         "[MobclickAgent], Counter, eventId = EnterStage, label = 3"},
        {[] { ReportUtil::ReportCounterEvent("UseProp_Ray", nullptr); },
         "[MobclickAgent], Counter, eventId = UseProp_Ray, label = "},
        {[] { ReportUtil::ReportStartLevel("Level_1"); }, "[MobclickAgent], StartLevel, level = Level_1"},
        {[] { ReportUtil::ReportFinishLevel("Level_1"); }, "[MobclickAgent], FinishLevel, level = Level_1"},
        {[] { ReportUtil::ReportFailLevel("Level_2"); }, "[MobclickAgent], FailLevel, level = Level_2"},
        {[] { ReportUtil::ReportUseProp("Shake", 1, 0); },
         "[MobclickAgent], UseProp, prop = Shake, amount = 1, price = 0"},
        {[] { ReportUtil::ReportBuyProp("Ball_7", 1, 300); },
         "[MobclickAgent], BuyProp, prop = Ball_7, amount = 1, price = 300"},
        {[] { ReportUtil::ReportBonusRuby(10, 1); }, "[MobclickAgent], Bonus, count = 10, source = 1"},
        {[] {
             ReportUtil::ReportComputeEvent("StageStarCount", {{"StageId", "4"}, {"StarCount", "2"}});
         },
         "[MobclickAgent], Compute, eventId = StageStarCount, StageId = 4, StarCount = 2, "},
        {[] { ReportUtil::ReportComputeEvent("StarSum"); }, "[MobclickAgent], Compute, eventId = StarSum, "},
    };
    for (const Case& c : cases) {
        engine::LogCapture log;
        c.report();
        // Exactly one line is allowed, so any extra logging inside a report function fails its
        // row.
        ASSERT_EQ(log.lines().size(), 1u) << c.line;
        EXPECT_EQ(log.lines()[0], c.line);
    }
}

// The kit on this machine: every call is one JSON line, whatever the texts hold.
TEST_F(ReportUtilTest, KitWritesOneJsonLinePerCallEvenForHostileTexts) {
    engine::testing::TempDir dir;
    JsonLinesKit kit(dir.dir(), JsonLinesKit::kDefaultLimit, [] { return std::int64_t{42}; });
    // Starts from the fixture's channels so that only the kit changes. The channels hold a plain
    // pointer to the local kit, which must therefore outlive every report made below.
    ReportUtil::Channels channels = ReportUtil::channels();
    channels.kit = &kit;
    ReportUtil::setChannels(channels);

    // The order of these nine calls fixes the indexes checked further down, from lines[0] here to
    // lines[8] for the end timestamp.
    ReportUtil::ReportCounterEvent("UseProp_Back");
    ReportUtil::ReportCounterEvent("EnterStage", "line\n\"two\"&x=y");
    ReportUtil::ReportComputeEvent("UseBall", {{"Ball", "5"}});
    ReportUtil::ReportComputeEvent("StarSum");
    ReportUtil::ReportStartLevel("Level_1");
    ReportUtil::ReportBuyProp("Ball_3", 1, 250);
    ReportUtil::ReportBonusRuby(5, 1);
    ReportUtil::ReportStartGameTimestamp();
    ReportUtil::ReportEndGameTimestamp();

    // The kit is still alive here, so each call must have got its line into the file before
    // returning.
    std::ifstream in(kit.path());
    std::vector<rapidjson::Document> lines;
    for (std::string line; std::getline(in, line);) {
        lines.emplace_back();
        // A raw line break in a label would split one record into two pieces, neither of which
        // parses.
        ASSERT_FALSE(lines.back().Parse(line.c_str()).HasParseError()) << line;
    }
    ASSERT_EQ(lines.size(), 9u);
    // The time comes from the kit's own clock, not from the fixture's.
    EXPECT_EQ(lines[0]["t"].GetInt64(), 42);
    EXPECT_STREQ(lines[0]["kind"].GetString(), "counter");
    // A missing label leaves the member out, whereas missing attributes still give an empty
    // object, as lines[3] shows.
    EXPECT_FALSE(lines[0].HasMember("label"));
    EXPECT_STREQ(lines[1]["label"].GetString(), "line\n\"two\"&x=y");
    EXPECT_STREQ(lines[2]["attributes"]["Ball"].GetString(), "5");
    EXPECT_TRUE(lines[3]["attributes"].ObjectEmpty());
    EXPECT_STREQ(lines[4]["kind"].GetString(), "level_start");
    EXPECT_STREQ(lines[5]["kind"].GetString(), "buy");
    EXPECT_DOUBLE_EQ(lines[5]["price"].GetDouble(), 250.0);
    EXPECT_DOUBLE_EQ(lines[6]["count"].GetDouble(), 5.0);
    EXPECT_STREQ(lines[7]["page"].GetString(), "Game");
    EXPECT_STREQ(lines[8]["page"].GetString(), "End");
}

TEST_F(ReportUtilTest, KitRotatesPastItsLimitAndKeepsOneOlderFile) {
    engine::testing::TempDir dir;
    JsonLinesKit kit(dir.dir(), 200);
    // The 40 names alone take 310 bytes (10 of 7 characters, 30 of 8), so the 200-byte limit is
    // passed whatever else a line holds.
    for (int i = 0; i < 40; ++i) kit.counter("Event_" + std::to_string(i), nullptr);
    namespace fs = std::filesystem;
    ASSERT_TRUE(fs::exists(kit.rotatedPath()));
    EXPECT_LE(fs::file_size(kit.path()), 200u);
    // Neither file may exceed the limit, so a line that would cross it has to go into the fresh
    // file.
    EXPECT_LE(fs::file_size(kit.rotatedPath()), 200u);
    std::ifstream in(kit.path());
    std::string last, line;
    while (std::getline(in, line)) last = line;
    // The newest event belongs in the current file, not the rotated one.
    EXPECT_NE(last.find("Event_39"), std::string::npos);
}

TEST_F(ReportUtilTest, KitInAFolderThatCannotBeWrittenLosesTheEventAndSaysSoOnce) {
    JsonLinesKit kit("/nonexistent-vortalin-folder/");
    engine::LogCapture log;
    kit.counter("A", nullptr);
    kit.counter("B", nullptr);
    // Two failed writes give one message, so the kit has to remember that it has already
    // complained.
    EXPECT_EQ(log.count("[MobclickAgent] cannot write"), 1);
}

}  // namespace
