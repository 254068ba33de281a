#include "base/Maths.h"

// Only operations IEEE 754 defines exactly are used: + - * / and sqrt in
// double, and exact ones (fmod, frexp, ldexp, nearbyint in the default
// rounding, copysign, fabs, trunc). The series are Taylor's, taken far
// enough that their error is far below a float's half ulp. The file
// includes no <cmath>: it also defines the C library's names (at its end),
// whose declarations there differ between C libraries.

namespace base {

namespace {

constexpr double kPi = 0x1.921fb54442d18p+1;
constexpr double kHalfPi = 0x1.921fb54442d18p+0;
constexpr double kTwoPi = 0x1.921fb54442d18p+2;
constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;
// pi/2 in two parts: the first has 25 significant bits, so that a quadrant
// count below 2^28 times it is exact.
constexpr double kHalfPiHigh = 0x1.921fb5p+0;
constexpr double kHalfPiLow = 0x1.110b4611a6263p-26;
constexpr double kLn2 = 0x1.62e42fefa39efp-1;
constexpr double kInvLn2 = 0x1.71547652b82fep+0;

// sin r and cos r for |r| <= pi/4 (a little more after the reduction).
double sinKernel(double r) {
    const double z = r * r;
    double p = -1.0 / 1307674368000;  // -1/15!
    p = p * z + 1.0 / 6227020800;     // 1/13!
    p = p * z - 1.0 / 39916800;
    p = p * z + 1.0 / 362880;
    p = p * z - 1.0 / 5040;
    p = p * z + 1.0 / 120;
    p = p * z - 1.0 / 6;
    return r + r * z * p;
}

double cosKernel(double r) {
    const double z = r * r;
    double p = 1.0 / 20922789888000;  // 1/16!
    p = p * z - 1.0 / 87178291200;    // -1/14!
    p = p * z + 1.0 / 479001600;
    p = p * z - 1.0 / 3628800;
    p = p * z + 1.0 / 40320;
    p = p * z - 1.0 / 720;
    p = p * z + 1.0 / 24;
    p = p * z - 1.0 / 2;
    return 1 + z * p;
}

// x = r + quadrant * pi/2 with |r| <= about pi/4.
double reduce(float x, int& quadrant) {
    double v = x;
    // Far beyond any angle the game turns by: fold into one turn first
    // (exact, so still the same everywhere; 2pi's own rounding costs accuracy).
    if (__builtin_fabs(v) >= 0x1p27) v = __builtin_fmod(v, kTwoPi);
    const double n = __builtin_nearbyint(v * kTwoOverPi);
    quadrant = static_cast<int>(static_cast<long long>(n) & 3);
    return (v - n * kHalfPiHigh) - n * kHalfPiLow;
}

// atan t for 0 <= t <= 1: the half-angle identity twice brings t under
// tan(pi/16), where the series converges fast.
double atanUnit(double t) {
    t = t / (1 + __builtin_sqrt(1 + t * t));
    t = t / (1 + __builtin_sqrt(1 + t * t));
    const double z = t * t;
    double p = 1.0 / 21;
    p = p * z - 1.0 / 19;
    p = p * z + 1.0 / 17;
    p = p * z - 1.0 / 15;
    p = p * z + 1.0 / 13;
    p = p * z - 1.0 / 11;
    p = p * z + 1.0 / 9;
    p = p * z - 1.0 / 7;
    p = p * z + 1.0 / 5;
    p = p * z - 1.0 / 3;
    return 4 * (t + t * z * p);
}

// log2 x for a positive finite x.
double log2Positive(double x) {
    int e = 0;
    double m = __builtin_frexp(x, &e);
    if (m < 0x1.6a09e667f3bcdp-1) {  // sqrt(1/2)
        m *= 2;
        --e;
    }
    const double s = (m - 1) / (m + 1), z = s * s;
    double p = 1.0 / 19;
    p = p * z + 1.0 / 17;
    p = p * z + 1.0 / 15;
    p = p * z + 1.0 / 13;
    p = p * z + 1.0 / 11;
    p = p * z + 1.0 / 9;
    p = p * z + 1.0 / 7;
    p = p * z + 1.0 / 5;
    p = p * z + 1.0 / 3;
    const double ln = 2 * (s + s * z * p);
    return e + ln * kInvLn2;
}

double exp2Double(double p) {
    if (p > 200) return __builtin_huge_val();
    if (p < -200) return 0;
    const double k = __builtin_nearbyint(p);
    const double u = (p - k) * kLn2;
    double q = 1.0 / 6227020800;  // 1/13!
    q = q * u + 1.0 / 479001600;
    q = q * u + 1.0 / 39916800;
    q = q * u + 1.0 / 3628800;
    q = q * u + 1.0 / 362880;
    q = q * u + 1.0 / 40320;
    q = q * u + 1.0 / 5040;
    q = q * u + 1.0 / 720;
    q = q * u + 1.0 / 120;
    q = q * u + 1.0 / 24;
    q = q * u + 1.0 / 6;
    q = q * u + 1.0 / 2;
    q = q * u + 1;
    q = q * u + 1;
    return __builtin_ldexp(q, static_cast<int>(k));
}

bool isInteger(float y) {
    return __builtin_truncf(y) == y;
}

bool isOddInteger(float y) {
    return isInteger(y) && __builtin_fmodf(y, 2.0f) != 0;
}

}  // namespace

float sin(float radians) {
    if (!__builtin_isfinite(radians)) return radians - radians;  // NaN
    if (radians == 0) return radians;                            // keeps -0
    int quadrant = 0;
    const double r = reduce(radians, quadrant);
    switch (quadrant) {
        case 0:
            return static_cast<float>(sinKernel(r));
        case 1:
            return static_cast<float>(cosKernel(r));
        case 2:
            return static_cast<float>(-sinKernel(r));
        default:
            return static_cast<float>(-cosKernel(r));
    }
}

float cos(float radians) {
    if (!__builtin_isfinite(radians)) return radians - radians;
    int quadrant = 0;
    const double r = reduce(radians, quadrant);
    switch (quadrant) {
        case 0:
            return static_cast<float>(cosKernel(r));
        case 1:
            return static_cast<float>(-sinKernel(r));
        case 2:
            return static_cast<float>(-cosKernel(r));
        default:
            return static_cast<float>(sinKernel(r));
    }
}

float atan2(float y, float x) {
    if (__builtin_isnan(x) || __builtin_isnan(y)) return x + y;
    const bool left = __builtin_signbit(x);
    double angle = 0;
    if (y == 0) {
        angle = left ? kPi : 0;
    } else if (__builtin_isinf(y)) {
        angle = __builtin_isinf(x) ? (left ? 3 * kPi / 4 : kPi / 4) : kHalfPi;
    } else if (x == 0) {
        angle = kHalfPi;
    } else if (__builtin_isinf(x)) {
        angle = left ? kPi : 0;
    } else {
        const double ay = __builtin_fabs(static_cast<double>(y)), ax = __builtin_fabs(static_cast<double>(x));
        angle = ay <= ax ? atanUnit(ay / ax) : kHalfPi - atanUnit(ax / ay);
        if (left) angle = kPi - angle;
    }
    return __builtin_copysignf(static_cast<float>(angle), y);
}

float pow(float x, float y) {
    if (y == 0 || x == 1) return 1;
    if (__builtin_isnan(x) || __builtin_isnan(y)) return x + y;
    const bool negative = __builtin_signbit(x) && isOddInteger(y);
    const float ax = __builtin_fabsf(x);
    float magnitude = 0;
    if (__builtin_isinf(y)) {
        if (ax == 1) return 1;
        return (ax < 1) == (y < 0) ? __builtin_huge_valf() : 0.0f;
    } else if (ax == 0) {
        magnitude = y < 0 ? __builtin_huge_valf() : 0.0f;
    } else if (__builtin_isinf(ax)) {
        magnitude = y < 0 ? 0.0f : __builtin_huge_valf();
    } else if (x < 0 && !isInteger(y)) {
        return (x - x) / (x - x);  // NaN
    } else {
        magnitude = static_cast<float>(exp2Double(static_cast<double>(y) * log2Positive(ax)));
    }
    return negative ? -magnitude : magnitude;
}

}  // namespace base

// The physics library's turns (sinf and cosf, or the two at once, for a
// body's angle; atan2f) come from here too, under the C library's names:
// a definition in the program comes before the maths library's, for the
// system's shared Box2D as for the web build's static one. A polygon ball
// turns as it bounces, and its turns must round alike in both builds.
extern "C" {
float sinf(float x) {
    return base::sin(x);
}
float cosf(float x) {
    return base::cos(x);
}
void sincosf(float x, float* s, float* c) {
    *s = base::sin(x);
    *c = base::cos(x);
}
float atan2f(float y, float x) {
    return base::atan2(y, x);
}
}
