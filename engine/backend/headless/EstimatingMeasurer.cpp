/*
 * Walks the text once by code point, tracking the current line's width, the widest line so far and
 * the line count.
 */
#include "engine/backend/headless/EstimatingMeasurer.h"

#include <algorithm>

#include "base/Utf8.h"

namespace engine {
namespace {

bool isWide(char32_t cp) {
    return (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) ||
           (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
           (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) || (cp >= 0xFFE0 && cp <= 0xFFE6);
}

}  // namespace

Size EstimatingMeasurer::measure(const TextDraw& text) const {
    const float em = text.fontSize;
    const float lineHeight = 1.25f * em;
    const float limit = text.wrap && text.box.size.width > 0 ? text.box.size.width : 0;
    float widest = 0, line = 0;
    // Empty text measures zero high, while a trailing newline adds a line.
    int lines = text.text.empty() ? 0 : 1;
    std::size_t i = 0;
    while (i < text.text.size()) {
        char32_t cp = base::nextCodePoint(text.text, i);
        if (cp == U'\n') {
            widest = std::max(widest, line);
            line = 0;
            ++lines;
            continue;
        }
        float advance = (isWide(cp) ? 1.0f : 0.6f) * em;
        // Without line > 0, a character wider than the box would first add an empty line. At font
        // size 10 and width 20, the fourth narrow character (18 + 6) wraps.
        if (limit > 0 && line > 0 && line + advance > limit) {
            widest = std::max(widest, line);
            line = 0;
            ++lines;
        }
        line += advance;
    }
    // No break follows the last line, so its width is taken here.
    widest = std::max(widest, line);
    return {widest, static_cast<float>(lines) * lineHeight};
}

}  // namespace engine
