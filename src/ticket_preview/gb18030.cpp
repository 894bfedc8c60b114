/*
 * Measures and decodes GB18030 sequences. GB18030Length judges by byte ranges alone, so a sequence
 * it accepts can still decode to U+FFFD. Decode keeps one iconv handle between calls, and that
 * handle carries state, so a decoder must not be used by two threads at once.
 */
#include "ticket_preview/gb18030.h"

#include <array>

namespace tarnwick::ticket_preview {
namespace {

constexpr char32_t kReplacement = U'\uFFFD';
// iconv_open's failure value is this cast, so it cannot be avoided.
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);  // NOLINT(performance-no-int-to-ptr)

bool In(unsigned char b, unsigned char lo, unsigned char hi) { return b >= lo && b <= hi; }

}  // namespace

std::size_t GB18030Length(std::string_view bytes) {
  if (bytes.size() < 2) return 0;
  const auto b0 = static_cast<unsigned char>(bytes[0]);
  const auto b1 = static_cast<unsigned char>(bytes[1]);
  if (!In(b0, 0x81, 0xFE)) return 0;
  // The gap leaves out 0x7F. For 0xD6 0xD0, the second byte falls in the upper range and the
  // result is 2.
  if (In(b1, 0x40, 0x7E) || In(b1, 0x80, 0xFE)) return 2;
  if (In(b1, 0x30, 0x39) && bytes.size() >= 4 &&
      In(static_cast<unsigned char>(bytes[2]), 0x81, 0xFE) &&
      In(static_cast<unsigned char>(bytes[3]), 0x30, 0x39)) {
    return 4;
  }
  return 0;
}

GB18030Decoder::GB18030Decoder() = default;

GB18030Decoder::~GB18030Decoder() {
  if (cd_ != kNoConverter) iconv_close(cd_);
}

char32_t GB18030Decoder::Decode(std::string_view sequence) {
  if (!opened_) {
    // Set before the attempt, so a failed open is not retried for later characters.
    opened_ = true;
    cd_ = iconv_open("UTF-32LE", "GB18030");
  }
  if (cd_ == kNoConverter || sequence.empty() || sequence.size() > 4) return kReplacement;
  std::array<char, 4> in{};
  std::array<unsigned char, 8> out{};
  for (std::size_t i = 0; i < sequence.size(); ++i) in[i] = sequence[i];
  char* in_ptr = in.data();
  std::size_t in_left = sequence.size();
  char* out_ptr = reinterpret_cast<char*>(out.data());
  std::size_t out_left = out.size();
  iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // a fresh shift state for every character
  const std::size_t done = iconv(cd_, &in_ptr, &in_left, &out_ptr, &out_left);
  // Accepts only input consumed whole that gave exactly one four-byte code point.
  if (done == static_cast<std::size_t>(-1) || in_left != 0 || out.size() - out_left != 4) {
    return kReplacement;
  }
  // UTF-32LE puts the low byte first: 2D 4E 00 00 becomes 0x4E2D.
  return char32_t{out[0]} | char32_t{out[1]} << 8 | char32_t{out[2]} << 16 | char32_t{out[3]} << 24;
}

}  // namespace tarnwick::ticket_preview
