// A small line-oriented CSV reader for the text and font tables. A row is read
// with read_line() and its cells one by one with the extractors; a blank line
// ends the file. Quoted cells may hold the delimiter, doubled quotes and line
// breaks; "&quot;" anywhere in a cell reads as a quote. The whole file is read
// at open, so the reader holds no file handle.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace mini::csv {

// Raised by the unsigned extractor for a cell that is not an unsigned decimal
// number; the message names the line, file, token position and token.
class conversion_error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class ifstream {
  public:
    ifstream() = default;
    explicit ifstream(const std::string& fileName) { open(fileName); }

    // Resets the reader and reads the file; false when it cannot be read or
    // is larger than kMaxFileBytes (too_large() then tells which).
    bool open(const std::string& fileName);
    static constexpr std::size_t kMaxFileBytes = 4u << 20;
    bool too_large() const { return tooLarge_; }
    bool is_open() const { return open_; }

    // escapeText, when not empty, is a stand-in for the delimiter inside cells.
    void set_delimiter(char delimiter, const std::string& escapeText);

    // Moves to the next row; false at end of file or at the first blank line.
    bool read_line();
    // The next cell of the row, unescaped; empty once the row is used up.
    std::string get_delimited_str();

    const std::string& file_name() const { return fileName_; }
    std::size_t line_no() const { return lineNo_; }
    std::size_t token_no() const { return tokenNo_; }
    // Cells on the current row, as counted when it was read.
    std::size_t cell_count() const { return cellCount_; }

    // What was repaired while reading, so that the loader can report it.
    bool had_byte_order_mark() const { return byteOrderMark_; }
    bool had_crlf_line_ends() const { return crlf_; }
    // Rows whose quoted cell never closed; such a cell ends at the line end.
    std::size_t unclosed_quotes() const { return unclosedQuotes_; }

  private:
    // Where a quoted part that is still open at the start of the physical
    // line at `from` closes: `end` is the position after the line that
    // closes it, `closes` whether that close really ends a cell (false also
    // when the file ends first), `delimiters` the cell breaks on the way.
    struct Continuation {
        std::size_t end = 0;
        bool closes = false;
        std::size_t delimiters = 0;
    };
    Continuation continueQuote(std::size_t from);
    std::string physicalLineAt(std::size_t from, std::size_t& next);
    std::string nextPhysicalLine();

    std::string fileName_;
    std::string content_;
    std::size_t contentPos_ = 0;
    bool open_ = false;

    std::string line_;
    std::size_t pos_ = 0;
    char delimiter_ = ',';
    std::string escapeText_ = "##";
    bool byteOrderMark_ = false;
    bool firstLineRead_ = false;
    bool terminateOnBlankLine_ = true;
    bool crlf_ = false;
    std::size_t unclosedQuotes_ = 0;
    bool tooLarge_ = false;
    // The answer of continueQuote for every line start it passed, so a stray
    // quote that reopens on line after line costs each line one scan and
    // the whole file stays linear.
    std::unordered_map<std::size_t, Continuation> continuations_;
    std::size_t lineNo_ = 0;
    std::size_t tokenNo_ = 0;
    std::size_t cellCount_ = 0;
};

ifstream& operator>>(ifstream& in, std::string& value);
// Throws conversion_error; the cell is consumed either way.
ifstream& operator>>(ifstream& in, unsigned& value);

}  // namespace mini::csv
