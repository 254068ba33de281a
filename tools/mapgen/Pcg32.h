// A small seeded generator (PCG-XSH-RR, 64-bit state, 32-bit output) with its
// own range reduction, so that generated content is the same on every
// compiler and standard library.
#pragma once

#include <cstdint>

namespace mapgen {

class Pcg32 {
  public:
    explicit Pcg32(std::uint64_t seed, std::uint64_t stream = 54) {
        inc_ = (stream << 1u) | 1u;
        next();
        state_ += seed;
        next();
    }

    std::uint32_t next() {
        std::uint64_t old = state_;
        state_ = old * 6364136223846793005ULL + inc_;
        auto xorshifted = static_cast<std::uint32_t>(((old >> 18u) ^ old) >> 27u);
        auto rot = static_cast<std::uint32_t>(old >> 59u);
        return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
    }

    // Uniform in [0, bound) without modulo bias; bound 0 answers 0.
    std::uint32_t below(std::uint32_t bound) {
        if (bound == 0) return 0;
        std::uint32_t threshold = (0u - bound) % bound;
        for (;;) {
            std::uint32_t r = next();
            if (r >= threshold) return r % bound;
        }
    }

    // Uniform integer in the closed range [lo, hi].
    int range(int lo, int hi) {
        return hi <= lo ? lo : lo + static_cast<int>(below(static_cast<std::uint32_t>(hi - lo + 1)));
    }

    // True with probability num / den.
    bool chance(int num, int den) { return static_cast<int>(below(static_cast<std::uint32_t>(den))) < num; }

  private:
    std::uint64_t state_ = 0;
    std::uint64_t inc_ = 0;
};

}  // namespace mapgen
