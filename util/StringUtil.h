// Static operations on byte strings (UTF-8 passes through untouched). Every
// number is written and read with ASCII digits, no grouping and a point as the
// decimal separator, whatever locale the process runs under, so a record or a
// header written on one device reads the same on any other.
#pragma once

#include <ios>
#include <string>
#include <vector>

class StringUtil {
  public:
    StringUtil() = delete;

    // A copy of source with every occurrence of what replaced by with. The
    // search resumes after each inserted text, so a replacement that contains
    // what never grows without end. An empty what leaves the text as it is.
    static std::string replaceAll(const std::string& source, const std::string& what,
                                  const std::string& with);

    // Tokens between runs of any of the delimiter characters; leading,
    // repeated and trailing delimiters give no empty tokens, while an empty
    // text gives one empty token. maxSplits > 0 stops after that many splits
    // and keeps the rest as the last token; preserveDelimiters also returns
    // each delimiter run as a token of its own.
    static std::vector<std::string> split(const std::string& text, const std::string& delimiters = "\t\n ",
                                          unsigned maxSplits = 0, bool preserveDelimiters = false);

    // Splits "dir\\sub/name.ext" into "name.ext" and "dir/sub/" (backslashes
    // become "/"); a name without a separator gives an empty path.
    static void splitFilename(const std::string& qualifiedName, std::string& outBaseName,
                              std::string& outPath);

    static bool isExist(const std::string& text, const std::string& part);

    // False for an empty pattern or one longer than text; lowerCase compares
    // both ASCII-lower-cased.
    static bool endsWith(const std::string& text, const std::string& pattern, bool lowerCase = true);

    // ASCII letters only; bytes of multi-byte UTF-8 characters stay as they are.
    static void toLowerCase(std::string& text);

    // Decimal text right-aligned in width characters padded with fill; flags
    // are stream format flags (std::ios::hex for a hexadecimal base).
    static std::string toString(int value, unsigned short width = 0, char fill = ' ',
                                std::ios::fmtflags flags = std::ios::fmtflags(0));
    static std::string toString(long value, unsigned short width = 0, char fill = ' ',
                                std::ios::fmtflags flags = std::ios::fmtflags(0));

    // An optionally signed decimal integer at the start of text after leading
    // white space ("12abc" gives 12); defaultValue when there are no digits or
    // the number does not fit in 32 bits.
    static int parseInt(const std::string& text, int defaultValue = 0);
};
