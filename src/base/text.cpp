#include "base/text.h"

#include <fmt/format.h>

#include <algorithm>

#include "base/utf8.h"

namespace tarnwick::text {
namespace {

// U+FFFD is not in the set, so a byte that cannot be decoded counts as text and stops the
// trimming.
bool IsSpaceRune(char32_t r) {
  switch (r) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return r >= 0x2000 && r <= 0x200A;
  }
}

// Appends the visible escape of a rune that would move the cursor, start a terminal sequence or
// break a line; false when the rune may be shown as it is.
bool AppendControlEscape(std::string& out, char32_t r) {
  switch (r) {
    case '\n':
      out += "\\n";
      return true;
    case '\t':
      out += "\\t";
      return true;
    case '\r':
      out += "\\r";
      return true;
    case '\a':
      out += "\\a";
      return true;
    case '\b':
      out += "\\b";
      return true;
    case '\f':
      out += "\\f";
      return true;
    case '\v':
      out += "\\v";
      return true;
    default:
      break;
  }
  if (r < 0x20 || r == 0x7F) {
    out += fmt::format("\\x{:02x}", static_cast<unsigned>(r));
  } else if ((r >= 0x80 && r < 0xA0) || r == 0x2028 || r == 0x2029) {
    out += fmt::format("\\u{:04x}", static_cast<unsigned>(r));
  } else {
    return false;
  }
  return true;
}

// The escaping walk of Quote (`quoting`) and EscapeControls.
std::string Escape(std::string_view s, bool quoting) {
  std::string out;
  out.reserve(s.size() + 2);
  for (std::size_t pos = 0; pos < s.size();) {
    const std::size_t start = pos;
    const char32_t r = utf8::Next(s, pos);
    if (r == utf8::kReplacement && pos - start == 1) {
      out += fmt::format("\\x{:02x}", static_cast<unsigned char>(s[start]));
      continue;
    }
    if (quoting && (r == '"' || r == '\\')) {
      out += '\\';
      out += static_cast<char>(r);
      continue;
    }
    if (AppendControlEscape(out, r)) continue;
    if (quoting && (r == 0xAD || r == 0xFEFF)) {
      out += fmt::format("\\u{:04x}", static_cast<unsigned>(r));
      continue;
    }
    out.append(s.substr(start, pos - start));
  }
  return out;
}

}  // namespace

std::string_view TrimSpace(std::string_view s) {
  std::size_t start = 0;
  while (start < s.size()) {
    // Decoding advances a scratch position, so start still marks the first non-space rune when the
    // loop breaks.
    std::size_t next = start;
    if (!IsSpaceRune(utf8::Next(s, next))) break;
    start = next;
  }
  s.remove_prefix(start);
  // Walk forward and remember where the last non-space rune ended; runes are not decodable
  // backwards.
  std::size_t end = 0;
  // For "a b  " end becomes 1, then 3, and the trailing blanks leave it there; blank text leaves
  // it at 0, which gives an empty view.
  for (std::size_t pos = 0; pos < s.size();) {
    if (!IsSpaceRune(utf8::Next(s, pos))) end = pos;
  }
  return s.substr(0, end);
}

std::string Trim(std::string_view s) { return std::string(TrimSpace(s)); }

std::string_view TrimRight(std::string_view s, std::string_view suffix) {
  // Every string ends with the empty suffix and removing it takes nothing away, so the loop below
  // would never finish.
  if (suffix.empty()) return s;
  while (s.ends_with(suffix)) s.remove_suffix(suffix.size());
  return s;
}

std::string ToUpperASCII(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

std::string ToLowerASCII(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

std::string LowerFirst(std::string s) {
  if (!s.empty() && s[0] >= 'A' && s[0] <= 'Z') s[0] = static_cast<char>(s[0] + 32);
  return s;
}

std::string Quote(std::string_view s) { return '"' + Escape(s, true) + '"'; }

std::string EscapeControls(std::string_view s) {
  // Most texts hold nothing to escape; only bytes below 0x20, DEL and non-ASCII need the walk.
  const bool plain = std::all_of(s.begin(), s.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b >= 0x20 && b < 0x7F;
  });
  return plain ? std::string(s) : Escape(s, false);
}

std::string Shown(std::string_view s, std::size_t max_bytes) {
  return EscapeControls(Cut(s, max_bytes));
}

std::string Cut(std::string_view s, std::size_t max_bytes) {
  if (s.size() <= max_bytes) return std::string(s);
  // Back up over continuation bytes so a multi-byte rune is never split.
  std::size_t end = max_bytes;
  while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
  // For "a中b" and a limit of 2, end steps back from 2 to 1, the lead byte of the rune, so only "a"
  // is kept. The marker comes on top of the limit.
  return fmt::format("{} ... [cut: {} bytes]", s.substr(0, end), s.size());
}

std::string FormatDuration(std::chrono::seconds d) {
  long long total = d.count();
  if (total == 0) return "0s";
  std::string sign;
  if (total < 0) sign = "-", total = -total;
  const long long h = total / 3600, m = total / 60 % 60, s = total % 60;
  // Once a larger unit is present the smaller ones are written even when zero: 3600 gives "1h0m0s"
  // and 90 gives "1m30s".
  if (h > 0) return fmt::format("{}{}h{}m{}s", sign, h, m, s);
  if (m > 0) return fmt::format("{}{}m{}s", sign, m, s);
  return fmt::format("{}{}s", sign, s);
}

}  // namespace tarnwick::text
