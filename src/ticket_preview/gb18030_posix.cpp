/*
 * Converts one GB18030 sequence at a time to UTF-32 with iconv. The converter is opened by the
 * first Decode, reused by later calls and closed by the destructor.
 */
#include "ticket_preview/gb18030.h"

#include <iconv.h>

#include <array>

namespace tarnwick::ticket_preview {
namespace {

constexpr char32_t kReplacement = U'\uFFFD';
// iconv_open's failure value is this cast, so it cannot be avoided.
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);  // NOLINT(performance-no-int-to-ptr)

}  // namespace

GB18030Decoder::GB18030Decoder() = default;

GB18030Decoder::~GB18030Decoder() {
  if (converter_ != nullptr) iconv_close(static_cast<iconv_t>(converter_));
}

char32_t GB18030Decoder::Decode(std::string_view sequence) {
  if (!opened_) {
    // Set before the attempt, so a system without the encoding is asked only once and each later
    // call returns U+FFFD.
    opened_ = true;
    const iconv_t cd = iconv_open("UTF-32LE", "GB18030");
    if (cd != kNoConverter) converter_ = cd;
  }
  if (converter_ == nullptr || sequence.empty() || sequence.size() > 4) return kReplacement;
  const auto cd = static_cast<iconv_t>(converter_);
  std::array<char, 4> in{};
  std::array<unsigned char, 8> out{};
  for (std::size_t i = 0; i < sequence.size(); ++i) in[i] = sequence[i];
  char* in_ptr = in.data();
  std::size_t in_left = sequence.size();
  char* out_ptr = reinterpret_cast<char*>(out.data());
  std::size_t out_left = out.size();
  iconv(cd, nullptr, nullptr, nullptr, nullptr);  // a fresh shift state for every character
  const std::size_t done = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
  // Success means all input was used and exactly one four-byte character came out; a sequence
  // giving two code points is rejected too.
  if (done == static_cast<std::size_t>(-1) || in_left != 0 || out.size() - out_left != 4) {
    return kReplacement;
  }
  // UTF-32LE puts the lowest byte first: 2D 4E 00 00 becomes 0x4E2D, whatever the machine's byte
  // order.
  return char32_t{out[0]} | char32_t{out[1]} << 8 | char32_t{out[2]} << 16 | char32_t{out[3]} << 24;
}

}  // namespace tarnwick::ticket_preview
