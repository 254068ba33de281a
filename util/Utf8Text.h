// Text that leaves the program for a store that takes only UTF-8 (the game
// server's event and crash tables): every byte sequence that is not UTF-8 —
// a stray or truncated byte, an overlong form, a surrogate, a code point past
// U+10FFFF — becomes U+FFFD, and everything else stays byte for byte.
#pragma once

#include <string>
#include <string_view>

namespace util {

bool isValidUtf8(std::string_view text);
std::string validUtf8(std::string_view text);

}  // namespace util
