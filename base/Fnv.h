// The 64-bit FNV-1a hash: the daily challenge's seed from its date and the
// replay's state checks. Both are stored and compared across machines, so
// the function never changes.
#pragma once

#include <cstdint>
#include <string_view>

namespace base {

constexpr std::uint64_t fnv1a64(std::string_view bytes, std::uint64_t hash = 0xcbf29ce484222325ull) {
    for (char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ull;
    }
    return hash;
}

}  // namespace base
