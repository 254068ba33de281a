/*
 * Pins down the string helpers with tables of inputs and expected results, run row by row with the
 * input printed on a failure. The rows concentrate on the edges: empty text, runs of delimiters,
 * numbers beyond the range of int, multi-byte characters. The last test swaps the global locale
 * for the whole process, so it has to put the earlier one back before it ends.
 */
#include <gtest/gtest.h>

#include <locale>
#include <string>
#include <vector>

#include "util/StringUtil.h"

namespace {

using Tokens = std::vector<std::string>;

// A maxSplits of 0 sets no limit. With preserve, a run of delimiters becomes a token of its own
// instead of being dropped.
struct SplitCase {
    std::string text;
    std::string delimiters;
    unsigned maxSplits;
    bool preserve;
    Tokens expected;
};

TEST(StringUtilTest, SplitSkipsEmptyTokensButKeepsOneForEmptyText) {
    // With a limit of 2, "a,b,c,d" is cut twice and the rest stays whole: "a", "b", "c,d". Text
    // made only of delimiters gives no token, while empty text gives one empty token.
    const SplitCase cases[] = {
        {"", ",", 0, false, {""}},
        {",5,,7,", ",", 0, false, {"5", "7"}},
        {"1,,2,", ",", 0, false, {"1", "2"}},
        {"12,300,abc", ",", 0, false, {"12", "300", "abc"}},
        {",,,", ",", 0, false, {}},
        {"a b\tc", " \t", 0, false, {"a", "b", "c"}},
        {"a,b,c,d", ",", 2, false, {"a", "b", "c,d"}},
        {"a,;b", ",;", 0, true, {"a", ",;", "b"}},
        {"a,,", ",", 0, true, {"a", ",,"}},
        {"한국,日本", ",", 0, false, {"한국", "日本"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StringUtil::split(c.text, c.delimiters, c.maxSplits, c.preserve), c.expected)
            << "text '" << c.text << "'";
    }
}

// Replacing "a" by "aa" in "aaa" must end at six letters; scanning the inserted text again would
// find new matches without end. An empty search string leaves the source as it is.
TEST(StringUtilTest, ReplaceAllNeverRescansInsertedText) {
    const struct {
        std::string source, what, with, expected;
    } cases[] = {
        {"a|b|c", "|", "\n", "a\nb\nc"},
        {"aaa", "a", "aa", "aaaaaa"},
        {"abc", "", "x", "abc"},
        {"&quot;x&quot;", "&quot;", "\"", "\"x\""},
        {"no match", "z", "y", "no match"},
        {"||", "|", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StringUtil::replaceAll(c.source, c.what, c.with), c.expected) << c.source;
    }
}

TEST(StringUtilTest, SplitFilenameConvertsBackslashes) {
    const struct {
        std::string name, base, path;
    } cases[] = {
        {"csv\\language.csv", "language.csv", "csv/"},
        {"csv/fontname.csv", "fontname.csv", "csv/"},
        {"a\\b/c.txt", "c.txt", "a/b/"},
        {"labelfontdata.csv", "labelfontdata.csv", ""},
        {"dir/", "", "dir/"},
    };
    for (const auto& c : cases) {
        // Both outputs start with old content, so a row that expects an empty string proves that
        // the call overwrites it.
        std::string base = "stale", path = "stale";
        StringUtil::splitFilename(c.name, base, path);
        EXPECT_EQ(base, c.base) << c.name;
        EXPECT_EQ(path, c.path) << c.name;
    }
}

TEST(StringUtilTest, EndsWithAndLowerCase) {
    EXPECT_TRUE(StringUtil::endsWith("APP_CACHE", "_cache", true));
    EXPECT_FALSE(StringUtil::endsWith("APP_CACHE", "_cache", false));
    EXPECT_TRUE(StringUtil::endsWith("APP_CACHE", "_CACHE", false));
    // An empty suffix counts as no match, and so does one longer than the text.
    EXPECT_FALSE(StringUtil::endsWith("abc", "", true));
    EXPECT_FALSE(StringUtil::endsWith("ab", "xab", true));

    std::string mixed = "ÄbC Ünï";
    StringUtil::toLowerCase(mixed);
    EXPECT_EQ(mixed, "Äbc Ünï");  // multi-byte characters are left alone

    EXPECT_TRUE(StringUtil::isExist("zh-Hant-TW", "Hant"));
    EXPECT_FALSE(StringUtil::isExist("zh-CN", "TW"));
}

// A number that does not fit an int gives the default, not a clamped value: 2147483648 with
// default -1 yields -1. Leading blanks are skipped and reading stops at the first non-digit, so
// "\t\n42,5" yields 42. The lowest int is written as a subtraction because its magnitude alone is
// no int literal.
TEST(StringUtilTest, ParseIntReadsLeadingNumberOrGivesDefault) {
    const struct {
        std::string text;
        int defaultValue;
        int expected;
    } cases[] = {
        {"", 0, 0},
        {"abc", 0, 0},
        {"12345678901", 0, 0},
        {" -3", 0, -3},
        {"12abc", 0, 12},
        {"+7", 0, 7},
        {"-", 9, 9},
        {"2147483647", 0, 2147483647},
        {"2147483648", -1, -1},
        {"-2147483648", 0, -2147483647 - 1},
        {"\t\n42,5", 0, 42},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StringUtil::parseInt(c.text, c.defaultValue), c.expected) << "'" << c.text << "'";
    }
}

// Groups digits in threes with a dot, as many European locales do.
struct DottedGrouping : std::numpunct<char> {
    char do_thousands_sep() const override { return '.'; }
    // The byte's value is the group size, so this is the number three and not the character '3'.
    std::string do_grouping() const override { return "\3"; }
};

TEST(StringUtilTest, ToStringIgnoresTheGlobalLocale) {
    // A locale with digit grouping must not leak into headers or records.
    std::locale previous = std::locale::global(std::locale(std::locale::classic(), new DottedGrouping));
    EXPECT_EQ(StringUtil::toString(1234567), "1234567");
    EXPECT_EQ(StringUtil::toString(-42L), "-42");
    EXPECT_EQ(StringUtil::toString(7, 3, '0'), "007");
    EXPECT_EQ(StringUtil::toString(255, 0, ' ', std::ios::hex), "ff");
    EXPECT_EQ(StringUtil::toString(5, 4, '*', std::ios::left), "5***");
    EXPECT_EQ(StringUtil::toString(2147483648L * 3), "6442450944");
    std::locale::global(previous);
}

}  // namespace
