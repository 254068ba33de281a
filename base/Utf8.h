// UTF-8 with one policy for bytes that are not UTF-8, wherever text is
// measured, edited, stored or handed to the JVM: a stray or truncated byte,
// an overlong form, a surrogate or a code point past U+10FFFF becomes
// U+FFFD, one for each maximal part of an ill-formed sequence (the Unicode
// standard's recommended practice), and nothing else changes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace base {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// The code point at text[at], advancing `at` past it: U+FFFD and the length
// of the maximal ill-formed part where no well-formed sequence starts.
char32_t nextCodePoint(std::string_view text, std::size_t& at);

bool isValidUtf8(std::string_view text);
std::string validUtf8(std::string_view text);

void appendUtf8(char32_t codePoint, std::string& out);

// A JVM string's UTF-16 and back; a lone surrogate becomes U+FFFD.
std::u16string utf8ToUtf16(std::string_view text);
std::string utf16ToUtf8(std::u16string_view text);

}  // namespace base
