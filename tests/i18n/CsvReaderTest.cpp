/*
 * Feeds small tables to the CSV reader and compares the cells it returns, covering quotes, line
 * ends, byte-order marks, size limits and number conversion. Most tests go through readAll(),
 * which takes row after row until read_line() returns false. A reader gets its delimiter before
 * the first row is read, and its flags and counters are checked once reading is over.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "i18n/CsvReader.h"
#include "tests/engine/TempDir.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Every row of the file, each with as many cells as the reader counted.
Rows readAll(mini::csv::ifstream& in) {
    Rows rows;
    while (in.read_line()) {
        std::vector<std::string> cells;
        // The count is taken before any cell is fetched, since fetching moves forward through the
        // row. It also makes trailing empty cells visible, which could not be told from a used-up
        // row by their text.
        std::size_t count = in.cell_count();
        for (std::size_t i = 0; i < count; ++i) cells.push_back(in.get_delimited_str());
        rows.push_back(cells);
    }
    return rows;
}

class CsvReaderTest : public ::testing::Test {
  protected:
    Rows readText(const std::string& bytes) {
        mini::csv::ifstream in(dir.write("table.csv", bytes));
        in.set_delimiter(',', "");
        return readAll(in);
    }

    engine::testing::TempDir dir;
};

// A doubled quote inside a quoted cell stands for one quote, and so does the &quot; entity. A
// quote in the middle of a plain cell is ordinary text, and "a,," has three cells because each
// comma starts another.
TEST_F(CsvReaderTest, QuotedCellsKeepCommasAndQuotes) {
    const struct {
        std::string line;
        std::vector<std::string> cells;
    } cases[] = {
        {"a,b,c", {"a", "b", "c"}},
        {"\"x, y\",z", {"x, y", "z"}},
        {"\"say \"\"hi\"\"\",2", {"say \"hi\"", "2"}},
        {"&quot;quoted&quot; word,1", {"\"quoted\" word", "1"}},
        {"a,\"\",c", {"a", "", "c"}},
        {"mid\"quote,x", {"mid\"quote", "x"}},
        {"a,,", {"a", "", ""}},
        {"가,\"日本, 語\",Ру", {"가", "日本, 語", "Ру"}},
    };
    for (const auto& c : cases) {
        Rows rows = readText(c.line + "\n");
        ASSERT_EQ(rows.size(), 1u) << c.line;
        EXPECT_EQ(rows[0], c.cells) << c.line;
    }
}

TEST_F(CsvReaderTest, QuotedCellMaySpanLines) {
    // The line break inside the quotes belongs to the cell, so three lines of text make two rows.
    Rows rows = readText("key,\"first\nsecond\",after\nnext,row\n");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"key", "first\nsecond", "after"}));
    EXPECT_EQ(rows[1], (std::vector<std::string>{"next", "row"}));
}

TEST_F(CsvReaderTest, StrayQuoteCostsOnlyItsOwnRow) {
    // The quotes around "ok" on the third line must not be taken as the end of the one opened on
    // the first, or rows b and c would vanish into that cell. The damaged row keeps its quote, and
    // the rest of its line becomes one cell.
    mini::csv::ifstream in(dir.write("stray.csv", "a,\"broken,cell\nb,fine\nc,\"ok\"\n"));
    in.set_delimiter(',', "");
    Rows rows = readAll(in);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"a", "\"broken,cell"}));
    EXPECT_EQ(rows[1], (std::vector<std::string>{"b", "fine"}));
    EXPECT_EQ(rows[2], (std::vector<std::string>{"c", "ok"}));
    EXPECT_EQ(in.unclosed_quotes(), 1u);
}

// Each line ends by reopening a quote that the next line closes and reopens
// again, so every row is a stray quote that only the end of the file settles.
TEST_F(CsvReaderTest, QuotesReopeningOnEveryLineReadInLinearTime) {
    std::string table;
    constexpr std::size_t kLines = 20000;  // about 200 KB
    for (std::size_t i = 0; i < kLines; ++i) table += "key" + std::to_string(i) + ",text\",\"\n";
    mini::csv::ifstream in(dir.write("reopening.csv", table));
    in.set_delimiter(',', "");
    const auto start = std::chrono::steady_clock::now();
    Rows rows = readAll(in);
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(rows.size(), kLines);
    // The last quote on the line opens a cell that is given up as stray, so it is returned as a
    // plain quote character.
    EXPECT_EQ(rows[7], (std::vector<std::string>{"key7", "text\"", "\""}));
    EXPECT_EQ(in.unclosed_quotes(), kLines);
    // A reader that rescans the rest of the file for every row takes tens of
    // seconds here; one pass takes milliseconds.
    EXPECT_LT(seconds, 5.0);
}

TEST_F(CsvReaderTest, FileAboveTheSizeLimitDoesNotOpen) {
    const std::string row = "key,text\n";
    // A row is 9 bytes long, so the table ends at most 9 bytes above the limit.
    std::string table;
    while (table.size() <= mini::csv::ifstream::kMaxFileBytes) table += row;
    mini::csv::ifstream in(dir.write("huge.csv", table));
    EXPECT_FALSE(in.is_open());
    // This flag tells a refused file from a missing one, as neither opens.
    EXPECT_TRUE(in.too_large());
    EXPECT_FALSE(in.read_line());

    // The cut may fall inside a row, which does not matter because only the opening is tested.
    mini::csv::ifstream fits(dir.write("fits.csv", table.substr(0, mini::csv::ifstream::kMaxFileBytes - 1)));
    EXPECT_TRUE(fits.is_open());
    EXPECT_FALSE(fits.too_large());
}

TEST_F(CsvReaderTest, ByteOrderMarkAndCrlfAreRemoved) {
    // A mark left in place would make the first cell differ from "TID". The third line holds
    // nothing but its CRLF, so it counts as blank only once the carriage return is gone.
    mini::csv::ifstream in(dir.write("bom.csv", "\xEF\xBB\xBFTID,en\r\nyes,Yes\r\n\r\nafter,blank\r\n"));
    in.set_delimiter(',', "");
    Rows rows = readAll(in);
    EXPECT_EQ(rows, (Rows{{"TID", "en"}, {"yes", "Yes"}}));  // the CRLF blank line ends the table
    EXPECT_TRUE(in.had_byte_order_mark());
    EXPECT_TRUE(in.had_crlf_line_ends());
}

TEST_F(CsvReaderTest, TextBeginningWithAMarkByteIsNotCut) {
    // "類" is E9 A1 9E and "»" is C2 BB: neither is a byte-order mark.
    EXPECT_EQ(readText("\xC2\xBB"
                       "x,類\n"),
              (Rows{{"\xC2\xBB"
                     "x",
                     "類"}}));
}

TEST_F(CsvReaderTest, BlankLineEndsTheFile) {
    EXPECT_EQ(readText("a\nb\n\nc\n"), (Rows{{"a"}, {"b"}}));
    EXPECT_EQ(readText("a\nb"), (Rows{{"a"}, {"b"}}));  // no final line break
}

TEST_F(CsvReaderTest, EscapeTextStandsForTheDelimiter) {
    mini::csv::ifstream in(dir.write("esc.csv", "a##b,c\n"));
    in.set_delimiter(',', "##");
    // The replacement happens after the row is split: "a##b" gains a comma but remains one cell.
    EXPECT_EQ(readAll(in), (Rows{{"a,b", "c"}}));
}

TEST_F(CsvReaderTest, UsedUpRowGivesEmptyCells) {
    mini::csv::ifstream in(dir.write("short.csv", "one,two\n"));
    in.set_delimiter(',', "");
    ASSERT_TRUE(in.read_line());
    // Three extractions meet two cells; the third sets its string to empty and does not throw.
    std::string a, b, c;
    in >> a >> b >> c;
    EXPECT_EQ(a, "one");
    EXPECT_EQ(b, "two");
    EXPECT_EQ(c, "");
}

TEST_F(CsvReaderTest, UnsignedExtractorRaisesConversionErrorAndMovesOn) {
    // The spaces around 30 are accepted. 4294967296 is one more than the largest 32-bit unsigned
    // value.
    std::string path = dir.write("sizes.csv", "size,24, 30 ,big,-1,4294967296,7\n");
    mini::csv::ifstream in(path);
    in.set_delimiter(',', "");
    ASSERT_TRUE(in.read_line());
    std::string key;
    unsigned a = 0, b = 0, last = 0;
    in >> key >> a >> b;
    EXPECT_EQ(a, 24u);
    EXPECT_EQ(b, 30u);
    try {
        unsigned bad;
        in >> bad;
        FAIL() << "no conversion error";
    } catch (const mini::csv::conversion_error& e) {
        // Token positions count from one, so "big" is the fourth cell.
        EXPECT_EQ(std::string(e.what()), "csv::ifstream Conversion error at line no.:1, filename:" + path +
                                             ", token position:4, token:big, function:mini::csv::ifstream& "
                                             "operator>>(mini::csv::ifstream&, T&) [with T = unsigned int]");
    }
    unsigned bad;
    // A failed conversion still uses up its cell. This read therefore meets -1 and not "big"
    // again, the next meets 4294967296, and the last one gets 7. Standard unsigned parsing would
    // accept the minus sign and wrap around, so a negative needs its own check.
    EXPECT_THROW(in >> bad, mini::csv::conversion_error);  // negative
    EXPECT_THROW(in >> bad, mini::csv::conversion_error);  // above 32 bits
    in >> last;
    EXPECT_EQ(last, 7u);
}

TEST_F(CsvReaderTest, MissingFileDoesNotOpen) {
    mini::csv::ifstream in(dir.dir() + "absent.csv");
    EXPECT_FALSE(in.is_open());
    EXPECT_FALSE(in.read_line());
    // Asking for a cell without any row gives an empty string, the same answer as a used-up row.
    EXPECT_EQ(in.get_delimited_str(), "");
}

}  // namespace
