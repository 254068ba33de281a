#include "i18n/CsvReader.h"

#include <fstream>
#include <iterator>
#include <limits>
#include <utility>
#include <vector>

#include "util/StringUtil.h"

namespace mini::csv {

namespace {

constexpr char kQuote = '"';
const std::string kQuoteEscape = "&quot;";

// Where a scan of a row stopped: inside a quoted part or not, and whether the
// next character begins a cell (only there does a quote open a quoted part).
struct QuoteScan {
    bool inQuote = false;
    bool atCellStart = true;
    // The last closing quote was followed by a delimiter or the line end, as
    // a quote that really ends a cell is.
    bool lastCloseEndsCell = true;
    std::size_t delimiters = 0;
};

void scanQuotes(const std::string& text, std::size_t from, char delimiter, QuoteScan& scan) {
    for (std::size_t i = from; i < text.size(); ++i) {
        char c = text[i];
        if (scan.inQuote) {
            if (c == kQuote) {
                if (i + 1 < text.size() && text[i + 1] == kQuote) {
                    ++i;
                } else {
                    scan.inQuote = false;
                    scan.lastCloseEndsCell = i + 1 == text.size() || text[i + 1] == delimiter;
                }
            }
            continue;
        }
        if (c == kQuote && scan.atCellStart) {
            scan.inQuote = true;
            scan.atCellStart = false;
        } else if (c == delimiter) {
            scan.atCellStart = true;
            ++scan.delimiters;
        } else {
            scan.atCellStart = false;
        }
    }
}

bool parseUnsigned(const std::string& text, unsigned& out) {
    std::size_t begin = text.find_first_not_of(' ');
    std::size_t end = text.find_last_not_of(' ');
    if (begin == std::string::npos) return false;
    unsigned long long value = 0;
    for (std::size_t i = begin; i <= end; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + static_cast<unsigned>(text[i] - '0');
        if (value > std::numeric_limits<unsigned>::max()) return false;
    }
    out = static_cast<unsigned>(value);
    return true;
}

}  // namespace

bool ifstream::open(const std::string& fileName) {
    *this = ifstream();
    fileName_ = fileName;
    std::ifstream file(fileName, std::ios::binary);
    if (!file) return false;
    // Read in blocks up to the limit, so an endless or huge file is refused
    // without being held whole.
    char block[64 * 1024];
    while (file) {
        file.read(block, sizeof block);
        content_.append(block, static_cast<std::size_t>(file.gcount()));
        if (content_.size() > kMaxFileBytes) {
            content_.clear();
            tooLarge_ = true;
            return false;
        }
    }
    if (file.bad()) {
        content_.clear();
        return false;
    }
    // Only the whole mark counts: a first cell that merely begins with one of
    // its bytes is text and must not lose characters.
    byteOrderMark_ = content_.size() >= 3 && static_cast<unsigned char>(content_[0]) == 0xEF &&
                     static_cast<unsigned char>(content_[1]) == 0xBB &&
                     static_cast<unsigned char>(content_[2]) == 0xBF;
    open_ = true;
    return true;
}

void ifstream::set_delimiter(char delimiter, const std::string& escapeText) {
    delimiter_ = delimiter;
    escapeText_ = escapeText;
    continuations_.clear();
}

std::string ifstream::physicalLineAt(std::size_t from, std::size_t& next) {
    std::size_t end = content_.find('\n', from);
    std::string line = content_.substr(from, end == std::string::npos ? std::string::npos : end - from);
    next = end == std::string::npos ? content_.size() : end + 1;
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
        crlf_ = true;
    }
    return line;
}

std::string ifstream::nextPhysicalLine() {
    return physicalLineAt(contentPos_, contentPos_);
}

ifstream::Continuation ifstream::continueQuote(std::size_t from) {
    // The outcome from a line start inside quotes depends on that position
    // alone, so every line start passed on the way shares the answer.
    std::vector<std::pair<std::size_t, std::size_t>> passed;  // line start, delimiters before it
    QuoteScan scan;
    scan.inQuote = true;
    scan.atCellStart = false;
    Continuation rest;
    std::size_t at = from;
    for (;;) {
        if (auto known = continuations_.find(at); known != continuations_.end()) {
            rest = known->second;
            break;
        }
        if (at >= content_.size()) {
            rest = {content_.size(), false, 0};
            break;
        }
        passed.emplace_back(at, scan.delimiters);
        std::size_t next = 0;
        scanQuotes(physicalLineAt(at, next), 0, delimiter_, scan);
        at = next;
        if (!scan.inQuote) {
            rest = {at, scan.lastCloseEndsCell, 0};
            break;
        }
    }
    const std::size_t total = scan.delimiters + rest.delimiters;
    for (const auto& [start, before] : passed)
        continuations_[start] = {rest.end, rest.closes, total - before};
    return {rest.end, rest.closes, total};
}

bool ifstream::read_line() {
    while (contentPos_ < content_.size()) {
        std::string line = nextPhysicalLine();
        if (!firstLineRead_) {
            firstLineRead_ = true;
            if (byteOrderMark_) line.erase(0, 3);
        }

        // A quoted cell that runs past the line end continues on the next
        // lines. When no quote closes it before the end of the file, or the
        // quote that would close it sits inside a later cell's text, it was a
        // stray quote: the cell then ends at its own line end, so one bad cell
        // does not swallow the rows after it.
        QuoteScan scan;
        scanQuotes(line, 0, delimiter_, scan);
        if (scan.inQuote) {
            const Continuation more = continueQuote(contentPos_);
            if (!more.closes) {
                ++unclosedQuotes_;
            } else {
                while (contentPos_ < more.end) {
                    line += '\n';
                    line += nextPhysicalLine();
                }
                scan.delimiters += more.delimiters;
            }
        }

        pos_ = 0;
        if (!line.empty()) {
            line_ = std::move(line);
            ++lineNo_;
            tokenNo_ = 0;
            cellCount_ = scan.delimiters + 1;
            return true;
        }
        if (terminateOnBlankLine_) {
            line_.clear();
            cellCount_ = 0;
            return false;
        }
    }
    line_.clear();
    cellCount_ = 0;
    return false;
}

std::string ifstream::get_delimited_str() {
    std::string token;
    bool inQuote = false;
    const std::size_t start = pos_;
    std::size_t i = pos_;
    while (i < line_.size()) {
        char c = line_[i];
        if (inQuote) {
            if (c == kQuote) {
                if (i + 1 < line_.size() && line_[i + 1] == kQuote) {
                    token += kQuote;
                    i += 2;
                    continue;
                }
                inQuote = false;
            }
            // Line breaks inside quotes belong to the cell.
            token += c;
            ++i;
            continue;
        }
        if (c == kQuote && i == start && (i == 0 || line_[i - 1] == delimiter_)) {
            inQuote = true;
            token += c;
            ++i;
            continue;
        }
        if (c == delimiter_ || c == '\r' || c == '\n') {
            ++i;
            break;
        }
        token += c;
        ++i;
    }
    pos_ = i;
    if (pos_ >= line_.size()) {
        line_.clear();
        pos_ = 0;
    }
    ++tokenNo_;

    if (!escapeText_.empty()) token = StringUtil::replaceAll(token, escapeText_, std::string(1, delimiter_));
    if (token.size() >= 2 && token.front() == kQuote && token.back() == kQuote) {
        token = token.substr(1, token.size() - 2);
    }
    return StringUtil::replaceAll(token, kQuoteEscape, std::string(1, kQuote));
}

ifstream& operator>>(ifstream& in, std::string& value) {
    value = in.get_delimited_str();
    return in;
}

ifstream& operator>>(ifstream& in, unsigned& value) {
    std::string token = in.get_delimited_str();
    if (!parseUnsigned(token, value)) {
        throw conversion_error("csv::ifstream Conversion error at line no.:" + std::to_string(in.line_no()) +
                               ", filename:" + in.file_name() +
                               ", token position:" + std::to_string(in.token_no()) + ", token:" + token +
                               ", function:mini::csv::ifstream& operator>>(mini::csv::ifstream&, T&) "
                               "[with T = unsigned int]");
    }
    return in;
}

}  // namespace mini::csv
