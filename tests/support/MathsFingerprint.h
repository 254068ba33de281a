// A fingerprint of base/Maths: one hash of the functions' results over a
// fixed table of arguments. The unit test holds it to a constant, and the
// cross-build probe prints it, so the native and the web build are seen to
// compute the same bits.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/Fnv.h"
#include "base/Maths.h"

namespace testsupport {

constexpr std::uint64_t kFnvStart = 0xcbf29ce484222325ull;

// `hash` extended by the bits of `value`, lowest byte first.
inline std::uint64_t hashFloat(std::uint64_t hash, float value) {
    std::uint32_t bits = 0;  // (the web toolchain's library has no std::bit_cast)
    std::memcpy(&bits, &value, sizeof bits);
    const char bytes[4] = {static_cast<char>(bits), static_cast<char>(bits >> 8),
                           static_cast<char>(bits >> 16), static_cast<char>(bits >> 24)};
    return base::fnv1a64(std::string_view(bytes, 4), hash);
}

inline std::uint64_t mathsFingerprint() {
    std::uint64_t hash = kFnvStart;
    for (int i = -5000; i <= 5000; ++i) {
        const float x = static_cast<float>(i) * 0.0137f;
        hash = hashFloat(hash, base::sin(x));
        hash = hashFloat(hash, base::cos(x * 100));
        hash = hashFloat(hash, base::atan2(x, 1.5f - x * 0.3f));
        hash = hashFloat(hash, base::pow(0.001f + static_cast<float>(i + 5000) * 1e-4f, x * 0.1f));
    }
    return hash;
}

}  // namespace testsupport
