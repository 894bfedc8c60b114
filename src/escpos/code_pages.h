// The single-byte character tables of the printer code pages the agent selects or reads back:
// the upper half of each page (bytes 0x80..0xFF) as Unicode; the lower half is ASCII.
#pragma once

#include <array>
#include <optional>

namespace tarnwick::escpos {

enum class CodePage { PC437, PC858, WPC1252 };

// The Unicode character of each byte 0x80..0xFF of the page.
const std::array<char32_t, 128>& UpperHalf(CodePage page);

// The page's byte for a character, none when the page lacks it (ASCII maps to itself).
std::optional<char> FindChar(CodePage page, char32_t c);

// The page's byte for a character; '?' when the page lacks it.
char EncodeChar(CodePage page, char32_t c);

}  // namespace tarnwick::escpos
