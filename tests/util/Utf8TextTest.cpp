/*
 * Checks that validUtf8 repairs malformed text byte by byte and that isValidUtf8 agrees with it: a
 * text is valid exactly when the repair leaves it unchanged. Each row is also repaired and checked
 * again, so the output itself must be valid.
 */
#include <gtest/gtest.h>

#include <string>

#include "util/Utf8Text.h"

namespace {

TEST(Utf8Text, EveryMalformedByteBecomesOneReplacementAndTextStaysWhole) {
    // The UTF-8 form of U+FFFD. It stands once per bad byte, so the two bytes left of a cut
    // character give two of them.
    const std::string R = "\xEF\xBF\xBD";
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"&err_msg=a&b=c\n", "&err_msg=a&b=c\n"},
        {"名前 \xF0\x9F\x98\x80 Ω", "名前 \xF0\x9F\x98\x80 Ω"},
        {"bad \xFF\xFE here", "bad " + R + R + " here"},
        {"cut \xE5\x90", "cut " + R + R},     // a character cut short at the end
        {"\xC0\xAF", R + R},                  // an overlong "/"
        {"\xED\xA0\x80", R + R + R},          // a surrogate
        {"\xF4\x90\x80\x80", R + R + R + R},  // past U+10FFFF
        {"\x80x", R + "x"},                   // a stray continuation byte
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(util::validUtf8(c.in), c.out) << c.in;
        EXPECT_EQ(util::isValidUtf8(c.in), c.in == c.out) << c.in;
        EXPECT_TRUE(util::isValidUtf8(util::validUtf8(c.in)));
    }
}

}  // namespace
