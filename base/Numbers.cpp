/*
 * Turns integer lists into comma-joined text and back, giving up on the whole text at the first
 * piece that is not an exact int.
 */
#include "base/Numbers.h"

namespace base {

std::string joinInts(const std::vector<int>& values) {
    std::string text;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) text += ',';
        text += std::to_string(values[i]);
    }
    return text;
}

std::optional<std::vector<int>> splitInts(std::string_view text, std::size_t maxCount) {
    std::vector<int> values;
    if (text.empty()) return values;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(',', start);
        const auto value = parseNumber<int>(
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        // An empty piece is no number, so "3,,2" and "3," are refused; exactly maxCount values
        // still pass.
        if (!value || values.size() >= maxCount) return std::nullopt;
        values.push_back(*value);
        if (end == std::string_view::npos) return values;
        start = end + 1;
    }
}

}  // namespace base
