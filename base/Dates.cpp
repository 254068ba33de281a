/*
 * Converts between epoch times, civil UTC dates and their text forms. Times are floored to a day,
 * and the remainder becomes the clock. The text writers share one range check and give an empty
 * string when it fails, while parsing checks the shape first, then the digits, then the calendar.
 */
#include "base/Dates.h"

#include <cstdio>

#include "base/Numbers.h"

namespace base {
namespace {

using namespace std::chrono;

sys_seconds sinceEpoch(std::int64_t value) {
    return sys_seconds(seconds(value));
}

// Years outside this range would not fit four digits and would break the fixed widths of the
// formats.
bool printable(Date date) {
    return date.ok() && int(date.year()) >= 0 && int(date.year()) <= 9999;
}

// The format must take one int and two unsigned values, in the order year, month, day; the longest
// result in use has 14 characters, well within the buffer.
std::string dateText(Date date, const char* format) {
    if (!printable(date)) return {};
    char text[32];
    const int length = std::snprintf(text, sizeof text, format, int(date.year()), unsigned(date.month()),
                                     unsigned(date.day()));
    return std::string(text, static_cast<std::size_t>(length));
}

}  // namespace

Date utcDay(std::int64_t value) {
    return Date(floor<days>(sinceEpoch(value)));
}

std::int64_t dayNumber(Date date) {
    // Negative before 1970: 1969-12-31 gives -1.
    return sys_days(date).time_since_epoch().count();
}

std::string isoDate(Date date) {
    return dateText(date, "%04d-%02u-%02u");
}

std::string checkInDate(Date date) {
    return dateText(date, "%04d - %02u - %02u");
}

std::optional<Date> parseIsoDate(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    // Digits are checked one by one so that a sign or a space is refused before any number is
    // parsed.
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
    const auto y = parseNumber<int>(text.substr(0, 4));
    const auto m = parseNumber<unsigned>(text.substr(5, 2));
    const auto d = parseNumber<unsigned>(text.substr(8, 2));
    if (!y || !m || !d) return std::nullopt;
    const Date date{year(*y), month(*m), day(*d)};
    // The fields can be well formed and still name no day, as in 2026-02-30.
    if (!date.ok()) return std::nullopt;
    return date;
}

bool isDailyDate(std::string_view text) {
    const auto date = parseIsoDate(text);
    return date && date->year() >= year(2000);
}

std::string isoTimestamp(std::int64_t millis) {
    const auto time = sys_time<milliseconds>(milliseconds(millis));
    // Flooring keeps the clock part non-negative before the epoch: -1 ms becomes
    // 1969-12-31T23:59:59.999Z, where truncation would give day 0 and a negative clock.
    const auto day = floor<days>(time);
    const Date date(day);
    if (!printable(date)) return {};
    const hh_mm_ss<milliseconds> clock(time - day);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02lld.%03lldZ", int(date.year()),
                  unsigned(date.month()), unsigned(date.day()), int(clock.hours().count()),
                  int(clock.minutes().count()), static_cast<long long>(clock.seconds().count()),
                  static_cast<long long>(clock.subseconds().count()));
    return text;
}

// Fixed widths, largest unit first, make these names sort in time order.
std::string fileTimestamp(std::int64_t value) {
    const auto time = sinceEpoch(value);
    const auto day = floor<days>(time);
    const Date date(day);
    if (!printable(date)) return {};
    const hh_mm_ss<seconds> clock(time - day);
    char text[40];
    std::snprintf(text, sizeof text, "%04d%02u%02u-%02d%02d%02lld", int(date.year()), unsigned(date.month()),
                  unsigned(date.day()), int(clock.hours().count()), int(clock.minutes().count()),
                  static_cast<long long>(clock.seconds().count()));
    return text;
}

}  // namespace base
