// The daily challenge: a classic game whose board and rows come from the UTC
// date alone, the same on every machine. The first attempt of a day counts
// (it is "scored"); later ones the same day are practice. Continues are not
// offered, so rubies cannot buy a longer run.
#pragma once

#include <cstdint>
#include <string>

namespace daily {

// "YYYY-MM-DD", a real day from 2000 on.
bool isDate(const std::string& text);
// The UTC date of a time in seconds since 1970.
std::string utcDate(std::int64_t seconds);
// The date's day number (days since 1970-01-01); the date must be valid.
std::int64_t dayNumber(const std::string& date);
// The seed of the date's game: of the date's text only.
std::uint64_t seedOf(const std::string& date);
// Today by the game clock.
std::string today();

// `start daily [DATE]`: the day's game as the menus start a game. False with
// a message for a malformed date or a date after today.
bool startDaily(const std::string& date, std::string& error);

}  // namespace daily
