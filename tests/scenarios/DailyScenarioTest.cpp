// The daily challenge: the day's board and rows come from the date alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/scenarios/ScenarioSupport.h"

namespace {

using scenarios::dumpsOf;
using scenarios::Result;
using scenarios::runVortalin;
using scenarios::toJson;

// Clearing the data folder makes the next daily start a first attempt again. Within one script the
// record stays, so tests about repeated attempts put all their starts into a single call.
Result fresh(const std::string& args, const std::string& script) {
    std::filesystem::remove_all(scenarios::scratchDir() / "data");
    return runVortalin(args, script);
}

// The board after the start, then after one volley aimed at `x`.
const std::string kOneVolley(int x) {
    // Gives two dumps, one before the shot and one after. The second wait for order 3 comes after
    // the balls have landed, so the last dump shows the board when the next shot can be taken,
    // with the new row in place.
    return "until game.order=3\ndump\ntouch down " + std::to_string(x) + " 700\ntouch up " +
           std::to_string(x) + " 700\nuntil game.flying=0 within 60\nuntil game.order=3\ndump\n";
}

// The first two runs share the date but differ in seed and aim, so equal boards can come from the
// date alone. The third repeats the first run's seed and aim on another date, so its different
// board is due to the date.
TEST(DailyScenario, TwoMachinesOnTheSameDateGetTheSameBoardAndRows) {
    Result first = fresh("--seed 3", "start daily 2026-12-20\n" + kOneVolley(150));
    Result second = fresh("--seed 99", "start daily 2026-12-20\n" + kOneVolley(600));
    Result other = fresh("--seed 3", "start daily 2026-12-21\n" + kOneVolley(150));
    ASSERT_EQ(first.status, 0) << first.out;
    ASSERT_EQ(second.status, 0) << second.out;
    ASSERT_EQ(other.status, 0) << other.out;
    auto a = dumpsOf(first.out), b = dumpsOf(second.out), c = dumpsOf(other.out);
    ASSERT_EQ(a.size(), 2u);
    ASSERT_EQ(b.size(), 2u);
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(toJson(a[0]["game"]["board"]), toJson(b[0]["game"]["board"]));
    EXPECT_NE(toJson(a[0]["game"]["board"]), toJson(c[0]["game"]["board"]));
    // After volleys aimed apart, the row that came in is still the date's.
    EXPECT_EQ(toJson(a[1]["game"]["board"][12]), toJson(b[1]["game"]["board"][12]));
    // The whole record is compared as text, so an added, renamed or reordered field fails here
    // too.
    EXPECT_EQ(toJson(a[0]["game"]["daily"]),
              R"({"date":"2026-12-20","scored":true,"score":0,"kit":"standard"})");
}

// The daily plays the default ball whatever the record holds: its ball
// button is out of play, so no shop opens over the day's game.
TEST(DailyScenario, TheBallButtonIsOutOfPlay) {
    Result r = fresh("", "start daily 2026-12-20\nuntil game.order=3\npress 20\n");
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("no visible, enabled menu item"), std::string::npos) << r.out;
}

// All three starts run in one launch and share one record. The third uses an earlier date than the
// first two and is still scored, so attempts are kept by date and not by the latest day played.
TEST(DailyScenario, OnlyTheDaysFirstAttemptIsScored) {
    Result r = fresh("",
                     "start daily 2026-12-20\nframes 5\ndump\nstart daily 2026-12-20\nframes 5\ndump\n"
                     "start daily 2026-12-19\nframes 5\ndump\n");
    ASSERT_EQ(r.status, 0) << r.out;
    auto dumps = dumpsOf(r.out);
    ASSERT_EQ(dumps.size(), 3u);
    EXPECT_TRUE(dumps[0]["game"]["daily"]["scored"].GetBool());
    EXPECT_FALSE(dumps[1]["game"]["daily"]["scored"].GetBool());
    EXPECT_TRUE(dumps[2]["game"]["daily"]["scored"].GetBool());
}

// The scored attempt cannot be wiped and played again: restarting it from
// the pause panel, or retrying from its result, plays the day as practice.
TEST(DailyScenario, ARestartedOrRetriedDailyIsPractice) {
    std::string toTheEnd;
    for (int i = 0; i < 60; ++i)
        toTheEnd += "touch down 700 200\ntouch up 700 200\nuntil game.flying=0 within 60\nseconds 1\n";
    const std::pair<std::string, std::string> cases[] = {
        {"restart", "press 7\nseconds 1\npress 7\nseconds 1\npress 2\n"},
        {"retry", toTheEnd + "until popups=105 within 60\nseconds 5\npress 8\n"},
    };
    for (const auto& [name, again] : cases) {
        SCOPED_TRACE(name);
        Result r = fresh("", "start daily 2026-12-20\nuntil game.order=3\ndump\n" + again +
                                 "until game.order=3 within 20\ndump\n");
        ASSERT_EQ(r.status, 0) << r.out.substr(r.out.size() > 2000 ? r.out.size() - 2000 : 0);
        auto dumps = dumpsOf(r.out);
        ASSERT_EQ(dumps.size(), 2u);
        EXPECT_TRUE(dumps[0]["game"]["daily"]["scored"].GetBool());
        EXPECT_FALSE(dumps[1]["game"]["daily"]["scored"].GetBool());
        EXPECT_EQ(dumps[1]["game"]["turn"].GetInt(), 1) << "the day's board from its start";
        // A daily keeps its own best: the classic best is not the daily's.
        EXPECT_EQ(dumps[1]["record"]["classicBest"].GetInt(), 0);
    }
}

bool hasLabel(const rapidjson::Document& dump, const std::string& text) {
    for (const auto& label : dump["labels"].GetArray())
        if (label.IsString() && text == label.GetString()) return true;
    return false;
}

// Leaving the scored attempt from the pause panel asks in its own words,
// naming the score reached, and ends the attempt there at its result
// (mid-volley: the volley in flight counts for nothing); the day's later
// attempts are practice, and leaving one asks the plain question and goes
// to the menu.
TEST(DailyScenario, LeavingTheScoredAttemptEndsItAtItsResult) {
    std::string threeVolleys;
    for (int i = 0; i < 3; ++i)
        threeVolleys += "touch down 700 200\ntouch up 700 200\nuntil game.flying=0 within 60\nseconds 1\n";
    const std::string leave = "press 7\nframes 5\npress 8\nframes 5\ndump\npress 2\nseconds 2\ndump\n";
    Result r = fresh("", "start daily 2026-12-20\nuntil game.order=3\n" + threeVolleys +
                             "until game.order=3\ntouch down 300 200\ntouch up 300 200\nframes 20\n" + leave +
                             "start daily 2026-12-20\nuntil game.order=3\n" + leave);
    ASSERT_EQ(r.status, 0) << r.out.substr(r.out.size() > 2000 ? r.out.size() - 2000 : 0);
    auto dumps = dumpsOf(r.out);
    ASSERT_EQ(dumps.size(), 4u);
    const int reached = dumps[0]["game"]["daily"]["score"].GetInt();
    EXPECT_EQ(reached, 3);
    EXPECT_TRUE(hasLabel(dumps[0], "End today's challenge?\nYour score of 3 goes\nto the day's board."));
    EXPECT_EQ(dumps[1]["scene"], "VortalinGame");
    EXPECT_EQ(dumps[1]["game"]["order"].GetInt(), 12);
    EXPECT_TRUE(dumps[1]["game"]["daily"]["left"].GetBool());
    EXPECT_EQ(dumps[1]["game"]["daily"]["score"].GetInt(), reached)
        << "the volley left in flight counts nothing";
    EXPECT_EQ(dumps[1]["game"]["flying"].GetInt(), 0);
    EXPECT_TRUE(scenarios::hasPopup(dumps[1], 105));
    EXPECT_TRUE(hasLabel(dumps[1], "2026-12-20"));

    EXPECT_FALSE(dumps[2]["game"]["daily"]["scored"].GetBool());
    EXPECT_TRUE(hasLabel(dumps[2], "Leave this game?\nYour progress will be lost."));
    EXPECT_EQ(dumps[3]["scene"], "MainMenuScene");
}

// The first date is well formed but in the future, the second has the right shape but names a day
// that does not exist, and the third is no date. The last two share one message.
TEST(DailyScenario, AFutureOrMalformedDateIsRefused) {
    const std::pair<std::string, std::string> cases[] = {
        {"start daily 2099-01-01\n", "is not open yet"},
        {"start daily 2026-02-30\n", "start daily takes a date YYYY-MM-DD"},
        {"start daily tomorrow\n", "start daily takes a date YYYY-MM-DD"},
    };
    for (const auto& [script, says] : cases) {
        SCOPED_TRACE(script);
        Result r = fresh("", script);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out.find(says), std::string::npos) << r.out;
    }
    // The same kind of mistake in an option, here month 13, ends with status 2, while a bad date
    // in a script line ends with 1.
    Result option = fresh("--date 2026-13-01", "frames 1\n");
    EXPECT_EQ(option.status, 2);
    EXPECT_NE(option.out.find("--date takes YYYY-MM-DD"), std::string::npos) << option.out;
}

}  // namespace
