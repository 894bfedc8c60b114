#include "ticket_preview/gb18030.h"

#include <array>

#include "platform/win32.h"

namespace tarnwick::ticket_preview {
namespace {

constexpr char32_t kReplacement = U'\uFFFD';
constexpr UINT kGB18030CodePage = 54936;
// GBK, which the two-byte part of GB18030 extends by a few characters.
constexpr UINT kGBKCodePage = 936;

// Four-byte codes from 90 30 81 30 on count through U+10000 and up in order.
char32_t Supplementary(std::string_view sequence) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(sequence[i]); };
  if (sequence.size() != 4 || b(0) < 0x90) return kReplacement;
  const char32_t index =
      (b(0) - 0x90u) * 12600 + (b(1) - 0x30u) * 1260 + (b(2) - 0x81u) * 10 + (b(3) - 0x30u);
  return index <= 0x10FFFF - 0x10000 ? 0x10000 + index : kReplacement;
}

// Converts with the code page; U+FFFD for bytes it does not take.
char32_t Convert(UINT code_page, std::string_view sequence) {
  std::array<wchar_t, 4> out{};
  // Invalid bytes fail the call rather than come out as a default character.
  const int n = ::MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, sequence.data(),
                                      static_cast<int>(sequence.size()), out.data(),
                                      static_cast<int>(out.size()));
  const auto unit = [&](int i) { return static_cast<char32_t>(out[static_cast<std::size_t>(i)]); };
  if (n == 1 && (unit(0) < 0xD800 || unit(0) > 0xDFFF)) return unit(0);
  if (n == 2 && unit(0) >= 0xD800 && unit(0) <= 0xDBFF && unit(1) >= 0xDC00 && unit(1) <= 0xDFFF) {
    return 0x10000 + ((unit(0) - 0xD800) << 10) + (unit(1) - 0xDC00);
  }
  return kReplacement;
}

}  // namespace

// Windows' converter needs no state: nothing is opened.
GB18030Decoder::GB18030Decoder() = default;
GB18030Decoder::~GB18030Decoder() = default;

char32_t GB18030Decoder::Decode(std::string_view sequence) {
  if (sequence.empty() || sequence.size() > 4) return kReplacement;
  if (::IsValidCodePage(kGB18030CodePage)) return Convert(kGB18030CodePage, sequence);
  // Without the code page (some Windows-compatible systems lack it): GBK for two bytes, and
  // the four-byte codes that map by arithmetic alone.
  return sequence.size() == 2 ? Convert(kGBKCodePage, sequence) : Supplementary(sequence);
}

}  // namespace tarnwick::ticket_preview
