#include <gtest/gtest.h>

#include <string>

#include "server/Operations.h"

namespace {

using record::Record;
using server::applyOperation;
using server::OperationOutcome;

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
    {"/buyPackage", R"({"giftId":2,"Result":{"Ruby":13500,"Props":"0,35,35,1,0,2"}})",
     R"({"Ruby":13500,"Props":"0,35,35,1,0,2"})"},
    {"/todayBonus",
     R"({"CheckedTs":1798156800000,"TodayBonusId":6,"Result":{"Ruby":1500,"Props":"0,2,2,2,0,3","TodayBonusId":7}})",
     R"({"Props":"0,2,2,2,0,3","TodayBonusId":7,"LastTodayBonusDate":"2026 - 12 - 25"})"},
};

TEST(Operations, EachOperationChangesTheCopyAsItsFieldsSay) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.body);
        Record copy = base();
        OperationOutcome outcome = applyOperation(copy, c.path, c.body, {4});
        ASSERT_EQ(outcome.kind, OperationOutcome::Applied) << outcome.reason;
        std::string error;
        auto changes = Record::parse(c.after, {4}, error);
        ASSERT_TRUE(changes) << error;
        Record expected = base();
        for (int i = 0; i < record::kMemberCount; ++i)
            if ((*changes)[i].present) expected[i] = (*changes)[i];
        EXPECT_EQ(copy.toJson(), expected.toJson());
    }
}

TEST(Operations, ADisagreeingResultIsAMismatchAndLeavesTheCopy) {
    const Case cases[] = {
        {"/ruby", R"({"deltaRuby":-200,"Result":{"Ruby":1301}})", ""},
        {"/useProp", R"({"UsedPropId":13,"Result":{"Ruby":1400,"Props":"0,2,2,1,0,2"}})", ""},
        {"/clearStage", R"({"Stage":1,"Star":1,"Result":{"StageInfos":"1,0"}})", ""},
        {"/classicBestScore11", R"({"Result":{"ClassicBestScore11":39}})", ""},
        {"/todayBonus", R"({"CheckedTs":1798156800000,"TodayBonusId":7,"Result":{"Ruby":1500}})", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        Record copy = base();
        EXPECT_EQ(applyOperation(copy, c.path, c.body, {4}).kind, OperationOutcome::Mismatch);
        EXPECT_EQ(copy.toJson(), base().toJson());
    }
}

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
        EXPECT_EQ(applyOperation(copy, c.path, c.body, {4}).kind, OperationOutcome::Invalid);
    }
}

TEST(Operations, ClearingTheLastOpenStageOpensTheNextWhileMapsAreLeft) {
    Record copy = base();  // "3,0" with four maps
    ASSERT_EQ(applyOperation(copy, "/clearStage", R"({"Stage":2,"Star":3,"Result":{}})", {4}).kind,
              OperationOutcome::Applied);
    ASSERT_EQ(applyOperation(copy, "/clearStage", R"({"Stage":3,"Star":1,"Result":{}})", {4}).kind,
              OperationOutcome::Applied);
    ASSERT_EQ(
        applyOperation(copy, "/clearStage", R"({"Stage":4,"Star":2,"Result":{"StageInfos":"3,3,1,2"}})", {4})
            .kind,
        OperationOutcome::Applied);
}

TEST(RecordLists, SplitIsStrict) {
    EXPECT_EQ(base::splitInts("3,2,0", 10), (std::vector<int>{3, 2, 0}));
    EXPECT_EQ(base::splitInts("", 10), std::vector<int>{});
    EXPECT_EQ(base::splitInts("-1", 10), std::vector<int>{-1});
    for (const char* bad : {"3,,2", "3,", ",3", " 3", "3 ", "+3", "a", "99999999999", "1,2,3"})
        EXPECT_FALSE(base::splitInts(bad, 2)) << bad;
}

}  // namespace
