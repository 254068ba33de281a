/*
 * Decodes UTF-8 one sequence at a time and builds the validation, repair and UTF-16 conversions on
 * that single step. Each loop over UTF-8 moves forward by the length the decoder reports, so they
 * agree on where an ill-formed part ends. Output in UTF-8 is written either by copying well-formed
 * bytes or through the one encoder.
 */
#include "base/Utf8.h"

namespace base {
namespace {

struct Step {
    char32_t codePoint;
    std::size_t length;  // at least 1
    bool wellFormed;
};

// The Unicode standard's table of well-formed byte sequences; an ill-formed
// one ends at the first byte that the table does not allow there.
Step decode(std::string_view text, std::size_t at) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return {lead, 1, true};
    std::size_t length;
    char32_t codePoint;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
    } else {
        return {kReplacementCharacter, 1, false};
    }
    for (std::size_t k = 1; k < length; ++k) {
        // Text that ends inside a sequence: the k bytes seen so far become one ill-formed part.
        if (at + k >= text.size()) return {kReplacementCharacter, k, false};
        const unsigned char next = byte(at + k);
        // Only the second byte has a narrowed range. The offending byte is not consumed: E2 82 41
        // yields one U+FFFD for two bytes, then 41 decodes as 'A'.
        if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF))
            return {kReplacementCharacter, k, false};
        // Six bits per byte: E2 82 AC goes 0x2, 0x82, 0x20AC.
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    return {codePoint, length, true};
}

}  // namespace

char32_t nextCodePoint(std::string_view text, std::size_t& at) {
    const Step step = decode(text, at);
    at += step.length;
    return step.codePoint;
}

bool isValidUtf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const Step step = decode(text, at);
        if (!step.wellFormed) return false;
        at += step.length;
    }
    return true;
}

std::string validUtf8(std::string_view text) {
    std::string out;
    // Only a first guess: a stray byte grows to the three bytes of U+FFFD.
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const Step step = decode(text, at);
        if (step.wellFormed)
            out.append(text, at, step.length);
        else
            appendUtf8(kReplacementCharacter, out);
        at += step.length;
    }
    return out;
}

// Encodes `c` as given, with no check, so a caller replaces surrogates beforehand, as utf16ToUtf8
// does.
void appendUtf8(char32_t c, std::string& out) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::u16string utf8ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        char32_t c = nextCodePoint(text, at);
        if (c >= 0x10000) {
            // U+1F600 leaves 0xF600 here: the top ten bits give D83D, the low ten DE00.
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

std::string utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // The reverse of the split in utf8ToUtf16; the extra step of `i` skips the low half,
            // which would otherwise be read again as a lone surrogate.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = kReplacementCharacter;
        }
        appendUtf8(c, out);
    }
    return out;
}

}  // namespace base
