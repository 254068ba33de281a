// The transcendental functions everything that plays uses. Each platform's
// maths library rounds sinf, cosf, atan2f and powf its own way, and one ulp
// apart is enough for a replay or a daily's result to differ between the
// native program and the web one. These are built from + - * /, sqrt and
// exact scaling only, in double, which IEEE 754 makes the same everywhere,
// then rounded once to float: within an ulp of the true value over the
// game's ranges (angles up to about 10^8 radians; beyond, still the same on
// every machine, only less accurate). A program that links these also gets
// them as the C library's sinf, cosf, sincosf and atan2f, which is how the
// physics library comes to use them.
#pragma once

namespace base {

float sin(float radians);
float cos(float radians);
// Angle of (x, y) from the +x axis in (-pi, pi], with C's rules for zeros,
// infinities and NaN.
float atan2(float y, float x);
// x to the power y, with C's rules for zero, one, infinities, NaN and a
// negative x (an integer y keeps the sign of its parity, any other is NaN).
float pow(float x, float y);

}  // namespace base
