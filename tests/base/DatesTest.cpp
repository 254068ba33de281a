/*
 * Pins the conversions between times, UTC days and their texts, and the strictness of the date
 * parser. Both tests run tables through the functions and pass the row's input along, so that a
 * failure names the row.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/Dates.h"

namespace {

TEST(Dates, DaysOfTimesAreTheirUtcCalendarDays) {
    struct Case {
        std::int64_t seconds;
        const char* iso;
        const char* checkIn;
    };
    const Case cases[] = {
        {0, "1970-01-01", "1970 - 01 - 01"},
        {-1, "1969-12-31", "1969 - 12 - 31"},  // before the epoch: floored
        {951782400, "2000-02-29", "2000 - 02 - 29"},
        {1766000000, "2025-12-17", "2025 - 12 - 17"},
        {253402300799, "9999-12-31", "9999 - 12 - 31"},
        {253402300800, "", ""},  // a five-digit year has no such text
    };
    for (const Case& c : cases) {
        EXPECT_EQ(base::isoDate(base::utcDay(c.seconds)), c.iso) << c.seconds;
        EXPECT_EQ(base::checkInDate(base::utcDay(c.seconds)), c.checkIn) << c.seconds;
    }
    // Five seconds into day 20000, counted from 1970-01-01 as day 0: the remainder of the division
    // is dropped.
    EXPECT_EQ(base::dayNumber(base::utcDay(86400 * 20000 + 5)), 20000);
    EXPECT_EQ(base::isoTimestamp(1766000000123), "2025-12-17T19:33:20.123Z");
    // One millisecond before the epoch floors to the second before it, leaving 999 ms; truncation
    // toward zero would give the epoch's own second.
    EXPECT_EQ(base::isoTimestamp(-1), "1969-12-31T23:59:59.999Z");
    EXPECT_EQ(base::fileTimestamp(1766000000), "20251217-193320");
}

TEST(Dates, OnlyWholeExistingDatesAreRead) {
    struct Case {
        const char* text;
        bool date, daily;
    };
    // A daily date is a narrower thing than a date: 1999-12-31 parses but is no daily, while
    // 2000-02-29 is both. 2100 has no 29 February, being divisible by 100 but not by 400.
    const Case cases[] = {
        {"2026-03-09", true, true},    {"2024-02-29", true, true},   {"2000-02-29", true, true},
        {"1999-12-31", true, false},   {"1970-01-01", true, false},  {"2100-02-29", false, false},
        {"2026-02-29", false, false},  {"2026-04-31", false, false}, {"2026-13-01", false, false},
        {"2026-00-10", false, false},  {"2026-01-00", false, false}, {"2026-1-01", false, false},
        {"2026-01-01 ", false, false}, {"+026-01-01", false, false}, {"2026/01/01", false, false},
        {"2026-0x-01", false, false},  {"", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(base::parseIsoDate(c.text).has_value(), c.date) << c.text;
        EXPECT_EQ(base::isDailyDate(c.text), c.daily) << c.text;
    }
    EXPECT_EQ(base::isoDate(*base::parseIsoDate("2026-03-09")), "2026-03-09");
}

}  // namespace
