// Text for PDF literal strings in the WinAnsi character set of the three standard fonts: one
// byte per character, so one character of input prints as one glyph.
#pragma once

#include <fmt/format.h>

#include <string>
#include <string_view>

namespace tarnwick::pdf {

// The escaped body of a PDF literal string, without the parentheses. Code points outside the
// WinAnsi subset print as "?"; curly quotes become straight ones. Never contains a line break.
std::string EncodePdfWinAnsi(std::string_view text);

// Appends the same bytes to `out` (the content-stream painter's fast path).
void AppendPdfWinAnsi(fmt::memory_buffer& out, std::string_view text);

}  // namespace tarnwick::pdf
