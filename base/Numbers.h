// Numbers read from text: one parser for every command line, script,
// replay, record file and wire field, in the "C" form whatever the locale.
#pragma once

#include <charconv>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace base {

// The whole of `text` as a number of type T: decimal digits, a leading minus
// only for a signed or floating type, a fraction and exponent only for a
// floating one. No '+', no spaces, nothing after the number, nothing out of
// T's range, no infinity or NaN; anything else is nullopt.
template <typename T>
std::optional<T> parseNumber(std::string_view text) {
    static_assert(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>);
    if (text.empty()) return std::nullopt;
    T value{};
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end) return std::nullopt;
    if constexpr (std::is_floating_point_v<T>)
        if (!std::isfinite(value)) return std::nullopt;
    return value;
}

// The same, into `out`, which keeps its value when the text is no number.
template <typename T>
bool parseNumber(std::string_view text, T& out) {
    const std::optional<T> value = parseNumber<T>(text);
    if (value) out = *value;
    return value.has_value();
}

// "3,2,0" for {3, 2, 0}; the empty text for an empty list.
std::string joinInts(const std::vector<int>& values);

// The reverse of joinInts, strict: pieces that parseNumber<int> reads, one
// comma between each two, at most maxCount of them. Empty text is the
// empty list.
std::optional<std::vector<int>> splitInts(std::string_view text, std::size_t maxCount);

}  // namespace base
