/*
 * Implements the string helpers without consulting the process locale: letters and spaces are
 * tested by explicit ASCII ranges, and integers are formatted through a stream pinned to the
 * classic locale. The methods keep no state between calls. Most return new strings, while
 * toLowerCase edits its argument and splitFilename fills its two output arguments.
 */
#include "util/StringUtil.h"

#include <cstdint>
#include <limits>
#include <locale>
#include <sstream>

namespace {

char asciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool isAsciiSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Shared by both toString overloads. The width is a minimum, so a longer number is not cut: 7 with
// width 3 and fill '0' gives 007, and 1234 stays 1234.
template <typename Integer>
std::string formatInteger(Integer value, unsigned short width, char fill, std::ios::fmtflags flags) {
    std::ostringstream out;
    // A new stream takes the global locale, which could insert digit grouping.
    out.imbue(std::locale::classic());
    // Base and adjustment are groups of which only one member may be set.
    const std::ios::fmtflags groups = std::ios::basefield | std::ios::adjustfield;
    out.setf(flags & ~groups);
    // Passing the group as the mask clears the stream's default decimal base first; without it,
    // hex would be set alongside dec. When flags names no base, decimal stays.
    if (flags & std::ios::basefield) out.setf(flags & std::ios::basefield, std::ios::basefield);
    if (flags & std::ios::adjustfield) out.setf(flags & std::ios::adjustfield, std::ios::adjustfield);
    out.width(width);
    out.fill(fill);
    out << value;
    return out.str();
}

}  // namespace

std::string StringUtil::replaceAll(const std::string& source, const std::string& what,
                                   const std::string& with) {
    if (what.empty()) return source;
    std::string result = source;
    std::size_t pos = 0;
    while ((pos = result.find(what, pos)) != std::string::npos) {
        result.replace(pos, what.size(), with);
        // Steps over the inserted text: replacing "a" with "aa" in "aba" gives "aabaa" and ends.
        pos += with.size();
    }
    return result;
}

// Each pass cuts one token at the next delimiter, then moves start past the whole run. "a,b,,c"
// split at commas gives a, b, c; with maxSplits 1 it gives a and "b,,c", the rest being kept
// uncut.
std::vector<std::string> StringUtil::split(const std::string& text, const std::string& delimiters,
                                           unsigned maxSplits, bool preserveDelimiters) {
    std::vector<std::string> tokens;
    tokens.reserve(maxSplits ? maxSplits + 1 : 10);
    std::size_t start = 0;
    unsigned count = 0;
    std::size_t pos;
    do {
        pos = text.find_first_of(delimiters, start);
        // A delimiter right at start can only be a leading one, because later passes begin on a
        // non-delimiter.
        if (pos == start) {
            start = pos + 1;
        } else if (pos == std::string::npos || (maxSplits && count == maxSplits)) {
            tokens.push_back(text.substr(start));
            break;
        } else {
            tokens.push_back(text.substr(start, pos - start));
            if (preserveDelimiters) {
                std::size_t runEnd = text.find_first_not_of(delimiters, pos);
                tokens.push_back(
                    text.substr(pos, runEnd == std::string::npos ? std::string::npos : runEnd - pos));
            }
            start = pos + 1;
        }
        // Skips the rest of the run, which is what keeps repeated delimiters from producing empty
        // tokens.
        start = text.find_first_not_of(delimiters, start);
        ++count;
        // Only delimiters are left: nothing more to hand out.
        if (start == std::string::npos) break;
    } while (pos != std::string::npos);
    return tokens;
}

void StringUtil::splitFilename(const std::string& qualifiedName, std::string& outBaseName,
                               std::string& outPath) {
    std::string path = qualifiedName;
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        outPath.clear();
        outBaseName = qualifiedName;
    } else {
        // The slash stays with the path, so path plus base name rebuilds the normalised name;
        // "a/b/" gives an empty base name.
        outBaseName = path.substr(slash + 1);
        outPath = path.substr(0, slash + 1);
    }
}

bool StringUtil::isExist(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

bool StringUtil::endsWith(const std::string& text, const std::string& pattern, bool lowerCase) {
    // The length test also keeps the unsigned subtraction below from wrapping round.
    if (pattern.empty() || pattern.size() > text.size()) return false;
    std::string tail = text.substr(text.size() - pattern.size());
    if (!lowerCase) return tail == pattern;
    std::string lowerPattern = pattern;
    toLowerCase(tail);
    toLowerCase(lowerPattern);
    return tail == lowerPattern;
}

void StringUtil::toLowerCase(std::string& text) {
    for (char& c : text) c = asciiLower(c);
}

std::string StringUtil::toString(int value, unsigned short width, char fill, std::ios::fmtflags flags) {
    return formatInteger(value, width, fill, flags);
}

std::string StringUtil::toString(long value, unsigned short width, char fill, std::ios::fmtflags flags) {
    return formatInteger(value, width, fill, flags);
}

int StringUtil::parseInt(const std::string& text, int defaultValue) {
    std::size_t i = 0;
    while (i < text.size() && isAsciiSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // The negative range reaches one further, so -2147483648 is accepted while 2147483648 gives
    // the default. Widening to 64 bits comes before the negation because the smallest int has no
    // positive counterpart in int.
    const std::int64_t limit = negative ? -static_cast<std::int64_t>(std::numeric_limits<int>::min())
                                        : std::numeric_limits<int>::max();
    std::int64_t magnitude = 0;
    std::size_t digits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
        magnitude = magnitude * 10 + (text[i] - '0');
        // Checked after each digit, so magnitude stays far below the 64-bit limit however long the
        // digit run is.
        if (magnitude > limit) return defaultValue;
    }
    // Catches empty text, a lone sign and text that starts with something else.
    if (digits == 0) return defaultValue;
    return static_cast<int>(negative ? -magnitude : magnitude);
}
