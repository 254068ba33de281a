// The engine's random source: one process-wide generator that every
// randomised piece of the game draws from, so that a seed and an input
// script replay a run exactly. The algorithm is fixed (xoshiro128**, seeded
// through splitmix64) rather than taken from the standard library, whose
// distributions differ between implementations.
#pragma once

#include <cstdint>

namespace engine {

class Random {
  public:
    static Random& instance();

    explicit Random(std::uint64_t initialSeed = 1) { seed(initialSeed); }

    void seed(std::uint64_t seed);
    std::uint64_t seedValue() const { return seed_; }

    // 32 uniformly random bits.
    std::uint32_t next();
    // A uniform integer in [lo, hi], both ends included; lo when hi < lo.
    int range(int lo, int hi);
    // A uniform float in [0, 1).
    float unit();
    // A uniform float in [lo, hi).
    float range(float lo, float hi) { return lo + (hi - lo) * unit(); }
    // A uniform float in [-1, 1).
    float signedUnit() { return range(-1.0f, 1.0f); }
    // True or false with equal chance.
    bool coin() { return (next() >> 31) != 0; }

  private:
    std::uint64_t seed_ = 1;
    std::uint32_t s_[4] = {};
};

// Shorthands for the shared source.
inline int randomInt(int lo, int hi) {
    return Random::instance().range(lo, hi);
}
inline float random01() {
    return Random::instance().unit();
}
inline float randomMinus1To1() {
    return Random::instance().signedUnit();
}

}  // namespace engine
