// UTF-8 decoding shared by the JSON codec and the text measurer: invalid or truncated byte
// sequences decode to U+FFFD one byte at a time, so every byte string is readable text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarnwick::utf8 {

inline constexpr char32_t kReplacement = 0xFFFD;

// Decodes the rune starting at `pos` and advances `pos` past it (by one byte when invalid).
char32_t Next(std::string_view text, std::size_t& pos);

// True when the text is valid UTF-8 (Repair would return it unchanged).
bool IsValid(std::string_view text);

// The text with every invalid sequence replaced by the UTF-8 form of U+FFFD.
std::string Repair(std::string_view text);

// Appends the UTF-8 form of a rune (surrogates and values above U+10FFFF become U+FFFD).
void Append(std::string& out, char32_t rune);

}  // namespace tarnwick::utf8
