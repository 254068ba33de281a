// Calendar dates in UTC, on the standard library's civil calendar: the
// daily challenge's date, the check-in day of the record, the server's
// timestamps. Every date the game and the server exchange is read and
// written here.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace base {

using Date = std::chrono::year_month_day;

// The UTC day of a time in seconds since the epoch (floored, so an instant
// before the epoch falls on its own day).
Date utcDay(std::int64_t seconds);

// Days since 1970-01-01.
std::int64_t dayNumber(Date date);

// "2026-03-09". "" for a date outside the years 0 to 9999.
std::string isoDate(Date date);

// "2026 - 03 - 09": the record's LastTodayBonusDate, as it has always been
// stored. "" for a date outside the years 0 to 9999.
std::string checkInDate(Date date);

// A date given as YYYY-MM-DD: exactly ten characters, a day that exists.
// nullopt otherwise.
std::optional<Date> parseIsoDate(std::string_view text);

// A daily challenge's date: YYYY-MM-DD from 2000 on (there was none before).
bool isDailyDate(std::string_view text);

// "2026-03-09T14:05:31.250Z" for a time in milliseconds since the epoch.
std::string isoTimestamp(std::int64_t millis);

// "20260309-140531": a time in seconds as part of a file name.
std::string fileTimestamp(std::int64_t seconds);

}  // namespace base
