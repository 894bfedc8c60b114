/*
 * Converts between UTF-8 and UTF-16 one code point at a time, splitting those above U+FFFF into
 * surrogate pairs and joining them again on the way back.
 */
#include "platform/wide_text.h"

#include "base/utf8.h"

namespace tarnwick::platform {

std::wstring Widen(std::string_view utf8) {
  std::wstring out;
  out.reserve(utf8.size());
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const char32_t rune = utf8::Next(utf8, pos);
    if (rune < 0x10000) {
      out.push_back(static_cast<wchar_t>(rune));
    } else {
      // U+1F9FE gives offset 0xF9FE: its upper bits, 0x3E, make 0xD83E and its low ten bits,
      // 0x1FE, make 0xDDFE.
      const char32_t offset = rune - 0x10000;
      out.push_back(static_cast<wchar_t>(0xD800 + (offset >> 10)));
      out.push_back(static_cast<wchar_t>(0xDC00 + (offset & 0x3FF)));
    }
  }
  return out;
}

std::string Narrow(std::wstring_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    const auto unit = static_cast<char32_t>(utf16[i]);
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    // Zero stands in past the end; it is no low surrogate, so a high one in last place is treated
    // as lone.
    const auto next = i + 1 < utf16.size() ? static_cast<char32_t>(utf16[i + 1]) : char32_t{0};
    if (high && next >= 0xDC00 && next <= 0xDFFF) {
      utf8::Append(out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
      ++i;
    } else {
      // A lone surrogate (high or low) is not text; Append turns it into U+FFFD.
      utf8::Append(out, unit);
    }
  }
  return out;
}

}  // namespace tarnwick::platform
