/*
 * Converts between bytes and base64 text in two alphabets. The reverse tables are built at compile
 * time from the same strings that Encode indexes, so both directions agree. Decode first gathers
 * sextets into 24-bit groups up to the first "=" or the end, then checks the padding, and only
 * then writes out the bytes of an incomplete last group.
 */
#include "base/base64.h"

#include <array>
#include <cstdint>

namespace tarnwick::base64 {
namespace {

constexpr std::string_view kStandard =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kURLSafe =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Maps a byte to its sextet value, 0 to 63, or to -1 if it is outside the alphabet.
constexpr std::array<std::int8_t, 256> Reverse(std::string_view alphabet) {
  std::array<std::int8_t, 256> table{};
  table.fill(-1);
  for (std::size_t i = 0; i < alphabet.size(); ++i)
    table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
  return table;
}

constexpr auto kStandardReverse = Reverse(kStandard);
constexpr auto kURLSafeReverse = Reverse(kURLSafe);

// The offset counts from zero in the text as given, skipped line breaks included.
Error IllegalAt(std::size_t offset) {
  return Error{"illegal base64 data at input byte " + std::to_string(offset), ErrorKind::Parse};
}

}  // namespace

Result<std::string> Decode(std::string_view text, Alphabet alphabet, Padding padding) {
  const auto& table = alphabet == Alphabet::Standard ? kStandardReverse : kURLSafeReverse;
  std::string out;
  out.reserve(text.size() / 4 * 3 + 3);
  std::uint32_t acc = 0;
  int have = 0;  // sextets in the current quantum
  std::size_t i = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') continue;
    if (c == '=') break;
    const std::int8_t v = table[static_cast<unsigned char>(c)];
    if (v < 0) return std::unexpected(IllegalAt(i));
    // For "QUJD" the sextets 16, 20, 9 and 3 add up to 0x414243, which is written as "ABC".
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    if (++have == 4) {
      out.push_back(static_cast<char>(acc >> 16));
      out.push_back(static_cast<char>(acc >> 8));
      out.push_back(static_cast<char>(acc));
      acc = 0, have = 0;
    }
  }
  const std::size_t tail_start = i;
  // One sextet holds 6 bits, too few for a byte, so no padding could complete it.
  if (have == 1) return std::unexpected(IllegalAt(tail_start));
  // Padding: exactly the missing "=" characters, then only line breaks.
  std::size_t pads = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') continue;
    // After the first "=" no data may follow: "QQ==QQ==" fails at byte 4. With no group open, even
    // a single "=" is an error.
    if (c != '=' || have == 0) return std::unexpected(IllegalAt(i));
    if (padding == Padding::None) return std::unexpected(IllegalAt(i));
    if (++pads > static_cast<std::size_t>(4 - have)) return std::unexpected(IllegalAt(i));
  }
  if (have != 0) {
    // Too few "=" are reported at the end of the text, so "QQ" fails at byte 2.
    if (padding == Padding::Required && pads != static_cast<std::size_t>(4 - have))
      return std::unexpected(IllegalAt(text.size()));
    // Two sextets carry 12 bits for one byte: "QQ" gives 1040, and 1040 >> 4 is 65, "A". Three
    // carry 18 bits for two bytes.
    if (have == 2) {
      out.push_back(static_cast<char>(acc >> 4));
    } else {
      out.push_back(static_cast<char>(acc >> 10));
      out.push_back(static_cast<char>(acc >> 2));
    }
  }
  return out;
}

std::string Encode(std::string_view bytes, Alphabet alphabet, Padding padding) {
  const std::string_view table = alphabet == Alphabet::Standard ? kStandard : kURLSafe;
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // The step through unsigned char keeps bytes above 127 from being sign-extended and spoiling
  // their neighbours in the group.
  const auto at = [&](std::size_t k) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k]));
  };
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t n = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
    out += table[n >> 18], out += table[(n >> 12) & 63], out += table[(n >> 6) & 63],
        out += table[n & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    // Missing bytes count as zero bits. A lone "A" is 0x410000, whose top two sextets are both 16,
    // giving "QQ" and then "==".
    std::uint32_t n = at(i) << 16;
    if (rest == 2) n |= at(i + 1) << 8;
    out += table[n >> 18];
    out += table[(n >> 12) & 63];
    if (rest == 2) out += table[(n >> 6) & 63];
    if (padding == Padding::Required) out.append(rest == 1 ? "==" : "=");
  }
  return out;
}

}  // namespace tarnwick::base64
