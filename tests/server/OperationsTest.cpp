/*
 * Judges single operations and pushed records by calling the server's functions directly, with no
 * process, network or database. Operation cases start from the fixed record of base() and go
 * through the local applyOperation, which supplies a fixed clock and stage limit; the outcome's
 * kind is then checked, and in some tests the whole record. Expected values are worked out from
 * base() and kNow, so changing either means recalculating the tables. Tests that apply several
 * operations keep one copy, and where needed one set of reward counts, across the calls.
 */
#include <gtest/gtest.h>

#include <string>

#include "server/Operations.h"

namespace {

using record::Record;
using server::OperationOutcome;

// 2026-12-25 10:00 UTC, the server's clock of these cases.
constexpr std::int64_t kNow = 1798192800000;

// The server's judgement with four stage maps, on a day without paid videos
// and without a store key.
OperationOutcome applyOperation(Record& copy, std::string_view path, std::string_view body,
                                server::RewardCounts* rewards = nullptr) {
    // The wrapper has the same name as the function under test, so the call below is qualified
    // with server::. With rewards left null, an operation that claims a reward video is refused.
    server::OperationContext context;
    // Has to agree with the {4} that base() and the tests hand to Record::parse.
    context.limits = {4};
    context.nowMs = kNow;
    context.rewards = rewards;
    return server::applyOperation(copy, path, body, context);
}

// Returns a new record by value, so a case cannot disturb the next one. Members that later sums
// start from: 1500 rubies, stage 1 cleared with 3 stars and stage 2 open, day counter 6, and a
// last check-in on 12-23, two days before kNow.
Record base() {
    std::string error;
    auto r = Record::parse(
        "{\"StageInfos\":\"3,0\",\"Props\":\"0,2,2,1,0,2\",\"Ruby\":1500,\"BonusCount\":10,\"Review\":2,"
        "\"Sound\":true,\"ClassicBestScore11\":40,\"OwnedBall\":\"8\",\"UsingBall\":8,\"SkinId\":1,"
        "\"TodayBonusId\":6,\"BonusOrder\":1,\"LastTodayBonusDate\":\"2026 - 12 - 23\"}",
        {4}, error);
    EXPECT_TRUE(r) << error;
    return *r;
}

// Shared by three tables; the mismatch and invalid tables leave `after` empty and do not read it.
struct Case {
    const char* path;
    const char* body;   // with the Result the device computes
    const char* after;  // members that differ from the base afterwards
};

// Each operation, with the Result a device in step with the server sends.
const Case kCases[] = {
    {"/ruby", R"({"deltaRuby":-200,"Result":{"Ruby":1300}})", R"({"Ruby":1300})"},
    {"/getRubyBonus", R"({"Ruby":5,"Result":{"Ruby":1505}})", R"({"Ruby":1505})"},
    {"/bonusCount", R"({"Result":{"BonusCount":0,"BonusOrder":2}})", R"({"BonusCount":0,"BonusOrder":2})"},
    {"/classicBestScore11", R"({"Result":{"ClassicBestScore11":41}})", R"({"ClassicBestScore11":41})"},
    {"/review", R"({"Result":{"Review":3}})", R"({"Review":3})"},
    {"/skin", R"({"Result":{"SkinId":0}})", R"({"SkinId":0})"},
    {"/sound", R"({"Result":{"Sound":false}})", R"({"Sound":false})"},
    {"/clearStage", R"({"Stage":2,"Star":2,"Result":{"StageInfos":"3,2,0"}})", R"({"StageInfos":"3,2,0"})"},
    {"/clearStage", R"({"Stage":1,"Star":1,"Result":{"StageInfos":"3,0"}})", R"({})"},
    {"/buyBall", R"({"BallId":12,"Result":{"Ruby":500,"OwnedBall":"8,12","UsingBall":12}})",
     R"({"Ruby":500,"OwnedBall":"8,12","UsingBall":12})"},
    {"/useBall", R"({"BallId":8,"Result":{"OwnedBall":"8","UsingBall":8}})", R"({})"},
    {"/useProp", R"({"UsedPropId":13,"Result":{"Ruby":1500,"Props":"0,2,2,0,0,2"}})",
     R"({"Props":"0,2,2,0,0,2"})"},
    {"/useProp", R"({"UsedPropId":4,"Result":{"Ruby":1400,"Props":"0,2,2,1,0,2"}})", R"({"Ruby":1400})"},
    {"/getItemBonus", R"({"ItemId":1,"DeltaCount":1,"Result":{"Props":"0,3,2,1,0,2"}})",
     R"({"Props":"0,3,2,1,0,2"})"},
    {"/todayBonus",
     R"({"CheckedTs":1798156800000,"TodayBonusId":6,"Result":{"Ruby":1500,"Props":"0,2,2,2,0,3","TodayBonusId":7}})",
     R"({"Props":"0,2,2,2,0,3","TodayBonusId":7,"LastTodayBonusDate":"2026 - 12 - 25"})"},
};

// In the table, UsedPropId 13 takes the fourth count from 1 to 0 and keeps the rubies, while
// UsedPropId 4 leaves the counts and costs 100 rubies. Ball 12 costs 1000, so 1500 becomes 500.
TEST(Operations, EachOperationChangesTheCopyAsItsFieldsSay) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.body);
        Record copy = base();
        OperationOutcome outcome = applyOperation(copy, c.path, c.body);
        ASSERT_EQ(outcome.kind, OperationOutcome::Applied) << outcome.reason;
        std::string error;
        auto changes = Record::parse(c.after, {4}, error);
        ASSERT_TRUE(changes) << error;
        Record expected = base();
        // Lays the members named in `after` over a new base. Comparing whole records then also
        // catches an operation that changes a member it should leave alone.
        for (int i = 0; i < record::kMemberCount; ++i)
            if ((*changes)[i].present) expected[i] = (*changes)[i];
        EXPECT_EQ(copy.toJson(), expected.toJson());
    }
}

// The device's Result must equal what the server computes: 1500 - 200 is 1300, so 1301 disagrees.
// Clearing stage 1 again with 1 star keeps its 3 stars, so "1,0" disagrees too.
TEST(Operations, ADisagreeingResultIsAMismatchAndLeavesTheCopy) {
    const Case cases[] = {
        {"/ruby", R"({"deltaRuby":-200,"Result":{"Ruby":1301}})", ""},
        {"/useProp", R"({"UsedPropId":13,"Result":{"Ruby":1400,"Props":"0,2,2,1,0,2"}})", ""},
        {"/clearStage", R"({"Stage":1,"Star":1,"Result":{"StageInfos":"1,0"}})", ""},
        {"/classicBestScore11", R"({"Result":{"ClassicBestScore11":39}})", ""},
        {"/todayBonus", R"({"CheckedTs":1798156800000,"TodayBonusId":6,"Result":{"TodayBonusId":6}})", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        Record copy = base();
        EXPECT_EQ(applyOperation(copy, c.path, c.body).kind, OperationOutcome::Mismatch);
        // A refused operation must not leave part of its change behind.
        EXPECT_EQ(copy.toJson(), base().toJson());
    }
}

// Covers bodies that do not parse and requests the rules forbid whatever the Result says, such as
// spending 1501 of 1500 rubies, using a ball that is not owned, or clearing stage 5 of four.
TEST(Operations, UnreadableOperationsAreInvalid) {
    const Case cases[] = {
        {"/nosuch", R"({"Result":{}})", ""},
        {"/ruby", "not json", ""},
        {"/ruby", R"({"deltaRuby":"5","Result":{"Ruby":1505}})", ""},
        {"/ruby", R"({"deltaRuby":5})", ""},
        {"/ruby", R"({"deltaRuby":5,"Result":{"Gold":1}})", ""},
        {"/ruby", R"({"deltaRuby":-1501,"Result":{"Ruby":0}})", ""},
        {"/useBall", R"({"BallId":12,"Result":{}})", ""},
        {"/useProp", R"({"UsedPropId":16,"Result":{}})", ""},
        {"/clearStage", R"({"Stage":5,"Star":1,"Result":{}})", ""},
        {"/buyPackage", R"({"giftId":3,"Result":{}})", ""},
        {"/skin", R"({"Result":{"SkinId":2}})", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.body);
        Record copy = base();
        EXPECT_EQ(applyOperation(copy, c.path, c.body).kind, OperationOutcome::Invalid);
    }
}

TEST(Operations, ClearingTheLastOpenStageOpensTheNextWhileMapsAreLeft) {
    // The list grows from "3,0" to "3,3,0" and then "3,3,1,0". Clearing stage 4 gives "3,3,1,2"
    // with no new zero, as there is no fifth map.
    Record copy = base();  // "3,0" with four maps
    ASSERT_EQ(applyOperation(copy, "/clearStage", R"({"Stage":2,"Star":3,"Result":{}})").kind,
              OperationOutcome::Applied);
    ASSERT_EQ(applyOperation(copy, "/clearStage", R"({"Stage":3,"Star":1,"Result":{}})").kind,
              OperationOutcome::Applied);
    // An empty Result claims nothing and so cannot disagree; the full list in this one checks all
    // three steps at once.
    ASSERT_EQ(
        applyOperation(copy, "/clearStage", R"({"Stage":4,"Star":2,"Result":{"StageInfos":"3,3,1,2"}})").kind,
        OperationOutcome::Applied);
}

TEST(RecordLists, SplitIsStrict) {
    EXPECT_EQ(base::splitInts("3,2,0", 10), (std::vector<int>{3, 2, 0}));
    // An empty text is a valid empty list, which differs from the false result of a refusal.
    EXPECT_EQ(base::splitInts("", 10), std::vector<int>{});
    EXPECT_EQ(base::splitInts("-1", 10), std::vector<int>{-1});
    // The second argument caps the number of items, so "1,2,3" fails against 2. The eleven nines
    // do not fit an int.
    for (const char* bad : {"3,,2", "3,", ",3", " 3", "3 ", "+3", "a", "99999999999", "1,2,3"})
        EXPECT_FALSE(base::splitInts(bad, 2)) << bad;
}

// Milliseconds of an hour.
constexpr std::int64_t kHour = 3600 * 1000;

// The Props are those of base() with the counts at indexes 3 and 5 raised by one, so this body
// fits the first check-in on a fresh copy.
std::string checkIn(std::int64_t checked) {
    // Day 6 of the base: one of items 3 and 5.
    return "{\"CheckedTs\":" + std::to_string(checked) +
           ",\"TodayBonusId\":6,\"Result\":{\"Props\":\"0,2,2,2,0,3\",\"TodayBonusId\":7}}";
}

// Counted back from 10:00 on 12-25, 30 hours is 04:00 on 12-24, a later day than the last
// check-in, while 40 hours is 18:00 on 12-23, the same day.
TEST(EconomyRules, ACheckInTakesTheServersTimeOfALaterDay) {
    const struct {
        std::int64_t checked;
        OperationOutcome::Kind kind;
    } cases[] = {
        {kNow, OperationOutcome::Applied},
        {kNow - 30 * kHour, OperationOutcome::Applied},  // 12-24: sent after a night offline
        {kNow + kHour, OperationOutcome::Invalid},       // a device's clock ahead
        {kNow - 49 * kHour, OperationOutcome::Invalid},  // older than an operation waits
        {kNow - 40 * kHour, OperationOutcome::Invalid},  // 12-23, the day of the last one
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.checked);
        Record copy = base();
        EXPECT_EQ(applyOperation(copy, "/todayBonus", checkIn(c.checked)).kind, c.kind);
    }
    // One copy takes both check-ins: the first moves the last date to 12-24, which leaves 12-25
    // open. The second pays 1500 + 150 = 1650 and turns the day counter from 7 back to 1.
    Record copy = base();
    ASSERT_EQ(applyOperation(copy, "/todayBonus", checkIn(kNow - 30 * kHour)).kind,
              OperationOutcome::Applied);
    EXPECT_EQ(applyOperation(copy, "/todayBonus",
                             "{\"CheckedTs\":" + std::to_string(kNow) +
                                 ",\"TodayBonusId\":7,\"Result\":{\"Ruby\":1650,\"TodayBonusId\":1}}")
                  .kind,
              OperationOutcome::Applied)
        << "the next day's, 150 rubies";
}

TEST(EconomyRules, RewardVideosPayTheirOwnAmountsAsOftenAsTheDayAllows) {
    // Must outlive the calls, since the daily limits are counted here.
    server::RewardCounts rewards;
    Record copy = base();  // day counter 6: the check-in video pays 20
    int ruby = 1500;
    for (int i = 0; i < 5; ++i) {
        ruby += 10;
        ASSERT_EQ(
            applyOperation(copy, "/ruby",
                           "{\"deltaRuby\":10,\"Result\":{\"Ruby\":" + std::to_string(ruby) + "}}", &rewards)
                .kind,
            OperationOutcome::Applied);
    }
    // The five videos brought 1500 to 1550, so 1560 is the right sum and the refusal comes from
    // the day's count.
    EXPECT_EQ(applyOperation(copy, "/ruby", R"({"deltaRuby":10,"Result":{"Ruby":1560}})", &rewards).kind,
              OperationOutcome::Invalid);
    EXPECT_EQ(applyOperation(copy, "/ruby", R"({"deltaRuby":50,"Result":{"Ruby":1600}})", &rewards).kind,
              OperationOutcome::Invalid)
        << "day 3's bonus on day 6";
    // The refused attempts left the copy at 1550, hence 1570 here.
    EXPECT_EQ(applyOperation(copy, "/ruby", R"({"deltaRuby":20,"Result":{"Ruby":1570}})", &rewards).kind,
              OperationOutcome::Applied);
    EXPECT_EQ(applyOperation(copy, "/ruby", R"({"deltaRuby":20,"Result":{"Ruby":1590}})", &rewards).kind,
              OperationOutcome::Invalid);
    EXPECT_EQ(rewards.shopVideos, 5);
    EXPECT_EQ(rewards.checkInVideos, 1);
    EXPECT_EQ(rewards.day, "2026-12-25");
    Record none = base();
    EXPECT_EQ(applyOperation(none, "/ruby", R"({"deltaRuby":10,"Result":{"Ruby":1510}})").kind,
              OperationOutcome::Invalid)
        << "no counts, no video paid";
}

// Stage progress may rise in a push, as the first row shows, but rubies, props and balls may not.
// The last check-in date may not move back either, which would open a day already used.
TEST(EconomyRules, APushMayLowerButNotRaiseWhatIsWorthSomething) {
    const struct {
        const char* members;  // changed from the base
        bool taken;
    } cases[] = {
        {R"({"Ruby":10,"Props":"0,0,0,0,0,0","StageInfos":"3,3,0"})", true},
        {R"({"Ruby":1501})", false},
        {R"({"Props":"0,2,3,1,0,2"})", false},
        {R"({"OwnedBall":"8,9"})", false},
        {R"({"LastTodayBonusDate":"2026 - 12 - 22"})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.members);
        std::string error;
        auto changes = Record::parse(c.members, {4}, error);
        ASSERT_TRUE(changes) << error;
        Record pushed = base();
        for (int i = 0; i < record::kMemberCount; ++i)
            if ((*changes)[i].present) pushed[i] = (*changes)[i];
        // The stored record goes first and the pushed one second; a result that tests false means
        // the push is accepted.
        EXPECT_EQ(!server::checkPush(base(), pushed), c.taken);
    }
}

}  // namespace
