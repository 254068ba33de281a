/*
 * Holds the game's own sin, cos, atan2 and pow to four promises: accuracy against long double, C's
 * special cases, the C library names giving the same results, and results that stay the same bit
 * for bit. Accuracy is measured in steps between neighbouring floats, while the special cases and
 * the library names are compared by bit pattern, which also tells 0 from -0.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <limits>
#include <string>

#include "base/Maths.h"
#include "tests/support/MathsFingerprint.h"

namespace {

// How many floats lie between a and b (0 when equal, both NaN, or 0 and -0).
std::int64_t ulpsApart(float a, float b) {
    // A NaN on one side gives the largest distance, so it fails whatever limit the caller sets.
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b) ? 0 : INT64_MAX;
    auto ordered = [](float f) {
        const auto bits = static_cast<std::int64_t>(std::bit_cast<std::uint32_t>(f));
        // Float bits are sign and magnitude, so negatives are mirrored below zero to make the
        // integers count in value order. -0 has the bits 0x80000000 and maps to 0, like +0; the
        // smallest negative, 0x80000001, maps to -1. The 64-bit type is needed because the
        // distance between the infinities exceeds 32 signed bits.
        return bits & 0x80000000 ? 0x80000000 - bits : bits;
    };
    return std::llabs(ordered(a) - ordered(b));
}

// Within one ulp of the true value (long double's libm as the reference)
// over each range the game's angles, aims, eases and glides cover. (The
// float libm cannot be compared: its names now lead here.)
TEST(Maths, EachFunctionIsWithinAnUlpOfTheTrueValueOverTheGameRanges) {
    struct Range {
        float from, to;
    };
    const Range angles[] = {{-1e-6f, 1e-6f}, {-3.2f, 3.2f}, {-7, 7},
                            {-720, 720},     {-1e5f, 1e5f}, {1e7f, 1e8f}};
    const Range coordinates[] = {{-2, 2}, {-1500, 1500}, {-1e-3f, 1e-3f}};
    const Range bases[] = {{0, 1}, {0.5f, 2}, {1e-6f, 1e3f}};
    const Range exponents[] = {{-10, 10}, {-60, 60}, {0.1f, 5}};
    constexpr int kSteps = 4001;
    // Both ends are included: 4001 points make 4000 steps. For -7 to 7, i = 2000 gives -7 + 14 *
    // 2000 / 4000 = 0, so the sweep meets zero itself.
    auto at = [](Range r, int i) { return r.from + (r.to - r.from) * static_cast<float>(i) / (kSteps - 1); };
    std::int64_t worst = 0;
    auto check = [&](const char* name, float mine, long double truth, const std::string& args) {
        // The reference is rounded to float first, so the distance is from the nearest float to
        // the truth and 0 means correctly rounded.
        const std::int64_t apart = ulpsApart(mine, static_cast<float>(truth));
        worst = std::max(worst, apart);
        EXPECT_LE(apart, 1) << name << "(" << args << ")";
    };
    for (Range r : angles)
        for (int i = 0; i < kSteps; ++i) {
            const float x = at(r, i);
            check("sin", base::sin(x), std::sin(static_cast<long double>(x)), std::to_string(x));
            check("cos", base::cos(x), std::cos(static_cast<long double>(x)), std::to_string(x));
        }
    // The strides thin the grid to 572 by 42 points for a pair of ranges, about 24000 instead of
    // 16 million.
    for (Range ry : coordinates)
        for (Range rx : coordinates)
            for (int i = 0; i < kSteps; i += 7)
                for (int j = 0; j < kSteps; j += 97) {
                    const float y = at(ry, i), x = at(rx, j);
                    check("atan2", base::atan2(y, x),
                          std::atan2(static_cast<long double>(y), static_cast<long double>(x)),
                          std::to_string(y) + ", " + std::to_string(x));
                }
    for (Range rb : bases)
        for (Range re : exponents)
            for (int i = 0; i < kSteps; i += 7)
                for (int j = 0; j < kSteps; j += 97) {
                    const float x = at(rb, i), y = at(re, j);
                    // Worked out before the call under test because it decides whether the point
                    // counts. The base range from 0 gives infinity for pow(0, -10) and 0 for
                    // pow(0, 10), and both are skipped. So are subnormal results, since min() is
                    // the smallest normal float.
                    const long double truth =
                        std::pow(static_cast<long double>(x), static_cast<long double>(y));
                    // Outside float's range both sides are 0 or infinity.
                    if (truth > std::numeric_limits<float>::max() ||
                        truth < std::numeric_limits<float>::min())
                        continue;
                    check("pow", base::pow(x, y), truth, std::to_string(x) + ", " + std::to_string(y));
                }
    std::cout << "worst: " << worst << " ulp from the true value rounded\n";
}

TEST(Maths, ZerosInfinitiesAndNanFollowC) {
    constexpr float inf = std::numeric_limits<float>::infinity(),
                    nan = std::numeric_limits<float>::quiet_NaN();
    const float pi = static_cast<float>(3.14159265358979323846);
    struct Case {
        float got, want;
    };
    // The pow rows turn on the exponent's kind: -2 to the 3 keeps the sign, to the 2 loses it, and
    // to the 0.5 has no real value. 2 to the 200 overflows, as float ends just below 2 to the 128,
    // and 2 to the -200 is under the smallest subnormal, 2 to the -149.
    const Case cases[] = {
        {base::sin(0.0f), 0.0f},
        {base::sin(-0.0f), -0.0f},
        {base::cos(0.0f), 1},
        {base::sin(inf), nan},
        {base::cos(-inf), nan},
        {base::sin(nan), nan},
        {base::atan2(0.0f, 1), 0.0f},
        {base::atan2(-0.0f, 1), -0.0f},
        {base::atan2(0.0f, -0.0f), pi},
        {base::atan2(-0.0f, -1), -pi},
        {base::atan2(1, 0), pi / 2},
        {base::atan2(-5, -0.0f), -pi / 2},
        {base::atan2(inf, inf), pi / 4},
        {base::atan2(-inf, -inf), -3 * pi / 4},
        {base::atan2(2, inf), 0.0f},
        {base::atan2(-2, -inf), -pi},
        {base::atan2(nan, 1), nan},
        {base::pow(nan, 0), 1},
        {base::pow(1, nan), 1},
        {base::pow(2, nan), nan},
        {base::pow(0.0f, -1), inf},
        {base::pow(-0.0f, -3), -inf},
        {base::pow(-0.0f, 3), -0.0f},
        {base::pow(-2, 3), -8},
        {base::pow(-2, 2), 4},
        {base::pow(-2, 0.5f), nan},
        {base::pow(0.5f, inf), 0.0f},
        {base::pow(0.5f, -inf), inf},
        {base::pow(-1, inf), 1},
        {base::pow(-inf, 3), -inf},
        {base::pow(inf, -1), 0.0f},
        {base::pow(2, 10), 1024},
        {base::pow(2, 200), inf},
        {base::pow(2, -200), 0.0f},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        // NaN has many bit patterns and is unequal to itself, so it needs its own test; the other
        // rows compare bits because == would accept 0 for -0.
        if (std::isnan(c.want)) {
            EXPECT_TRUE(std::isnan(c.got)) << "case " << i;
        } else {
            EXPECT_EQ(std::bit_cast<std::uint32_t>(c.got), std::bit_cast<std::uint32_t>(c.want))
                << "case " << i << ": " << c.got << " for " << c.want;
        }
    }
}

// Box2D and any other library the program links turn with the same functions.
TEST(Maths, TheCLibraryNamesLeadHere) {
    // volatile keeps the compiler from working out sinf and its like at build time, which would
    // test the compiler's arithmetic instead of the linked functions.
    for (volatile float x : {0.3f, -2.5f, 100.7f, 12345.6f}) {
        float s = 0, c = 0;
        // Compilers may merge a sinf and a cosf of one argument into this GNU call, so it has to
        // agree as well.
        sincosf(x, &s, &c);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(sinf(x)), std::bit_cast<std::uint32_t>(base::sin(x)));
        EXPECT_EQ(std::bit_cast<std::uint32_t>(cosf(x)), std::bit_cast<std::uint32_t>(base::cos(x)));
        EXPECT_EQ(std::bit_cast<std::uint32_t>(s), std::bit_cast<std::uint32_t>(base::sin(x)));
        EXPECT_EQ(std::bit_cast<std::uint32_t>(c), std::bit_cast<std::uint32_t>(base::cos(x)));
        EXPECT_EQ(std::bit_cast<std::uint32_t>(atan2f(x, 0.7f)),
                  std::bit_cast<std::uint32_t>(base::atan2(x, 0.7f)));
    }
}

// Replays and dailies stored on every machine were played with these exact
// results: a change to any of the functions changes play, and must be made
// on purpose, with the golden replays recorded again.
TEST(Maths, TheResultsNeverChange) {
    const std::uint64_t hash = testsupport::mathsFingerprint();
    // The hash is printed in hex so it can be set beside the literal; GoogleTest itself prints it
    // in decimal.
    EXPECT_EQ(hash, 0xe6d3de8d9087e993u) << std::hex << hash;
}

}  // namespace
