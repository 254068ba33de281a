// Pieces of text that the record files, the record JSON and the account's
// log lines share inside this folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace progress::detail {

// The base name of the account file.
inline constexpr const char* kAccountBase = "accountData";

// "%Y - %m - %d" of a UTC time in seconds; "" when it cannot be formatted.
std::string utcDate(std::int64_t seconds);

// The sound switch as the record carries it; off while no sound object
// exists.
bool soundOn();

// Outside text as a log line shows it: at most `limit` characters, each
// unprintable one as '?', and "..." when it was cut.
std::string shownInLog(std::string_view text, std::size_t limit);

}  // namespace progress::detail
