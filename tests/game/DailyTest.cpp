/*
 * Checks the date arithmetic of the daily game and the reading of the server's leaderboard reply.
 * Both parts are called with plain values and need no scene, clock or network, so the tests use no
 * fixture.
 */
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "game/Daily.h"

namespace {

TEST(DailyTest, DatesAreRealDaysAndTheirNumbersCountFrom1970) {
    struct Case {
        std::string text;
        bool valid;
    };
    // The last day of 1999 is a real day but still refused: it lies before the accepted years.
    const Case cases[] = {{"2026-12-24", true},   {"2024-02-29", true}, {"2025-02-29", false},
                          {"2026-13-01", false},  {"2026-1-01", false}, {"1999-12-31", false},
                          {"2026-12-24x", false}, {"20a6-12-24", false}};
    for (const Case& c : cases) EXPECT_EQ(daily::isDate(c.text), c.valid) << c.text;
    EXPECT_EQ(daily::dayNumber("1970-01-02"), 1);
    // The day's last second, 86399, must still give the same date.
    EXPECT_EQ(daily::utcDate(daily::dayNumber("2026-12-24") * 86400 + 86399), "2026-12-24");
    EXPECT_EQ(daily::utcDate(951782400), "2000-02-29");
    EXPECT_NE(daily::seedOf("2026-12-24"), daily::seedOf("2026-12-25"));
}

TEST(DailyTest, TheServersAnswerBecomesTheRankAndTheTopTen) {
    const std::string answer =
        R"({"code":0,"date":"2026-12-24","rank":2,"top":[{"user":5,"score":40},{"user":7,"score":33},)"
        R"({"user":"x","score":1},{"user":9,"score":30}]})";
    // The player's id is text while the entries hold numbers, so "7" must match user 7.
    const daily::BoardAnswer ranked = daily::readBoardAnswer(200, answer, "7");
    EXPECT_EQ(ranked.state, "ranked");
    EXPECT_EQ(ranked.rank, 2);
    EXPECT_EQ(ranked.me, "7");
    // The entry that is no entry is skipped; the rest keep their order.
    ASSERT_EQ(ranked.top.size(), 3u);
    EXPECT_EQ(ranked.top[0].user, 5);
    EXPECT_EQ(ranked.top[1].user, 7);
    EXPECT_EQ(ranked.top[2].score, 30);
    EXPECT_TRUE(ranked.meInTop());
    EXPECT_FALSE(daily::readBoardAnswer(200, answer, "8").meInTop());
    // No answer, a refusal, or no board: the state says which, with no entries.
    const std::tuple<long, std::string, std::string> others[] = {
        {0, "", "offline"},   {502, "<html>", "offline"}, {200, "<html>", "offline"},
        {422, "", "refused"}, {409, "", "refused"},       {200, R"({"code":-12,"error":"no"})", "refused"},
    };
    // Status 0 and unreadable bodies, even with 200, mean offline; 4xx codes or a nonzero code in
    // valid JSON mean refused.
    for (const auto& [status, body, state] : others) {
        const daily::BoardAnswer a = daily::readBoardAnswer(status, body, "7");
        EXPECT_EQ(a.state, state) << status << " " << body;
        EXPECT_TRUE(a.top.empty()) << status << " " << body;
    }
}

}  // namespace
