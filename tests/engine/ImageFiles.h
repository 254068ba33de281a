// Minimal image files for tests: just the header bytes the engine reads.
#pragma once

#include <cstdint>
#include <string>

namespace engine::testing {

inline std::string be32(std::uint32_t v) {
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

// A PNG signature and IHDR chunk of the given size.
inline std::string pngHeader(std::uint32_t w, std::uint32_t h) {
    return std::string("\x89PNG\r\n\x1a\n", 8) + be32(13) + "IHDR" + be32(w) + be32(h) +
           std::string("\x08\x06\x00\x00\x00", 5);
}

}  // namespace engine::testing
