#include <gtest/gtest.h>

#include <string>

#include "base/Utf8.h"

namespace {

TEST(Utf8, EachMaximalIllFormedPartBecomesOneReplacementAndTextStaysWhole) {
    const std::string R = "\xEF\xBF\xBD";
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"&err_msg=a&b=c\n", "&err_msg=a&b=c\n"},
        {"名前 \xF0\x9F\x98\x80 Ω", "名前 \xF0\x9F\x98\x80 Ω"},
        {"bad \xFF\xFE here", "bad " + R + R + " here"},
        {"cut \xE5\x90", "cut " + R},         // a character cut short at the end
        {"\xC0\xAF", R + R},                  // an overlong "/": C0 starts nothing
        {"\xED\xA0\x80", R + R + R},          // a surrogate
        {"\xF4\x90\x80\x80", R + R + R + R},  // past U+10FFFF
        {"\x80x", R + "x"},                   // a stray continuation byte
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(base::validUtf8(c.in), c.out) << c.in;
        EXPECT_EQ(base::isValidUtf8(c.in), c.in == c.out) << c.in;
        EXPECT_TRUE(base::isValidUtf8(base::validUtf8(c.in)));
    }
}

}  // namespace
