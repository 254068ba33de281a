// Bodies as HTTP carries them compressed: gzip for what is sent, gzip or
// zlib ("deflate") for what is received, inflated only up to a cap so that
// a small body cannot grow without end.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace base {

// `text` as a gzip stream; empty when zlib fails.
std::string gzip(std::string_view text);

enum class Inflated { Ok, TooLarge, Corrupt };
// A gzip or zlib stream, inflated into `out` (empty unless Ok).
Inflated inflate(std::string_view compressed, std::size_t cap, std::string& out);

}  // namespace base
