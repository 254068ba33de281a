// The text conversions of the JNI bridge: whatever bytes the game holds, the
// JVM only ever gets well-formed UTF-16, and what comes back is UTF-8.
#include <gtest/gtest.h>

#include <string>

#include "native/jni/JniHelper.h"

namespace {

TEST(JniTextTest, Utf8BecomesUtf16AndBadBytesBecomeReplacementCharacters) {
    struct Case {
        const char* what;
        std::string utf8;
        std::u16string utf16;
    };
    // The number of U+FFFD matters. E3 83 is a valid beginning, so the cut character gives one.
    // After ED the byte A0 is not allowed, so nothing joins up and each of the three bytes gives
    // its own. The zero byte needs explicit lengths, or both strings would end at it.
    const Case cases[] = {
        {"ascii", "abc", u"abc"},
        {"two and three bytes", "\xC3\xA9\xE3\x83\x87", u"\u00E9\u30C7"},
        {"outside the basic plane", "\xF0\x9F\x98\x80", u"\U0001F600"},
        {"a character cut short", "a\xE3\x83", u"a\uFFFD"},
        {"a stray continuation byte", "\x80z", u"\uFFFDz"},
        {"an overlong zero", "\xC0\x80", u"\uFFFD\uFFFD"},
        {"an encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"a bad lead byte", "\xFF!", u"\uFFFD!"},
        {"a zero byte", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(jni::utf8ToUtf16(c.utf8), c.utf16);
    }
}

TEST(JniTextTest, Utf16BecomesUtf8AndLoneSurrogatesBecomeReplacementCharacters) {
    EXPECT_EQ(jni::utf16ToUtf8(u"Ünïcødé 名前 \U0001F600"), "Ünïcødé 名前 \xF0\x9F\x98\x80");
    // D800 needs a low surrogate after it but meets "x", which must survive; DFFF below has no
    // high one before it. EF BF BD is U+FFFD in UTF-8.
    EXPECT_EQ(jni::utf16ToUtf8(std::u16string(1, u'\xD800') + u"x"), "\xEF\xBF\xBDx");
    EXPECT_EQ(jni::utf16ToUtf8(std::u16string(1, u'\xDFFF')), "\xEF\xBF\xBD");
    const std::string text = "Thai \xE0\xB8\x81 and more";
    EXPECT_EQ(jni::utf16ToUtf8(jni::utf8ToUtf16(text)), text);
}

}  // namespace
