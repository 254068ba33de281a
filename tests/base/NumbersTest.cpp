/*
 * Checks that number and integer-list parsing take the whole text or refuse it, and that the hash
 * matches known values. Refusal comes back as an empty result, or as false in the form that writes
 * to a variable.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/Fnv.h"
#include "base/Numbers.h"

namespace {

TEST(Numbers, OnlyTheWholeTextAsOneNumberInRangeIsRead) {
    EXPECT_EQ(base::parseNumber<int>("42"), 42);
    // Written as a subtraction because 2147483648 does not fit an int, so negating it would not be
    // an int expression.
    EXPECT_EQ(base::parseNumber<int>("-2147483648"), -2147483647 - 1);
    EXPECT_EQ(base::parseNumber<std::uint64_t>("18446744073709551615"), UINT64_MAX);
    EXPECT_EQ(base::parseNumber<double>("-2.5e1"), -25.0);
    EXPECT_EQ(base::parseNumber<float>("0.1"), 0.1f);
    for (const char* bad : {"", " 1", "1 ", "+1", "1x", "0x10", "2147483648", "1,5"})
        EXPECT_FALSE(base::parseNumber<int>(bad)) << bad;
    // An unsigned read refuses the minus sign itself, so "-0" fails though its value would fit.
    for (const char* bad : {"-1", "-0"}) EXPECT_FALSE(base::parseNumber<unsigned>(bad)) << bad;
    for (const char* bad : {"inf", "nan", "1e999", "1.5.", ".", "1,5"})
        EXPECT_FALSE(base::parseNumber<double>(bad)) << bad;
    // The target keeps its old value on failure, so a caller can preset a default.
    int kept = 7;
    EXPECT_FALSE(base::parseNumber("x", kept));
    EXPECT_EQ(kept, 7);
}

TEST(Numbers, IntegerListsRoundTripAndRefuseAnythingElse) {
    EXPECT_EQ(base::splitInts("3,-1,0", 3), (std::vector<int>{3, -1, 0}));
    EXPECT_EQ(base::splitInts("", 0), std::vector<int>{});
    EXPECT_EQ(base::joinInts({3, -1, 0}), "3,-1,0");
    // The last text is well formed but holds four numbers where three are asked for.
    for (const char* bad : {",", "1,", ",1", "1,,2", "1, 2", "1;2", "1,2,3,4"})
        EXPECT_FALSE(base::splitInts(bad, 3)) << bad;
}

TEST(Fnv, TheHashIsTheStandardOne) {
    // The published FNV-1a 64-bit values: the daily seeds and replay checks
    // stored on every machine depend on them.
    static_assert(base::fnv1a64("") == 0xcbf29ce484222325ull);
    // Checked at compile time. One round xors the byte in and then multiplies by the prime; the
    // opposite order is FNV-1 and gives another value.
    static_assert(base::fnv1a64("a") == 0xaf63dc4c8601ec8cull);
    static_assert(base::fnv1a64("foobar") == 0x85944171f73967e8ull);
}

}  // namespace
