#include "pdf/pdf_number.h"

#include <charconv>
#include <string_view>

namespace tarnwick::pdf {
namespace {

// The longest text of a double: the largest finite value has 309 digits, then the point, two
// decimals and a sign. to_chars checks the end, so a longer text could only fail, not overflow.
constexpr std::size_t kMaxChars = 320;

}  // namespace

void WriteFixed2(fmt::memory_buffer& out, double value) {
  // to_chars prints what printf prints in the C locale, with no locale or format string to read.
  char buf[kMaxChars];
  const auto result = std::to_chars(buf, buf + kMaxChars, value, std::chars_format::fixed, 2);
  out.append(buf, result.ptr);
}

void Fixed2Writer::Convert(fmt::memory_buffer& out, double value, Slot& slot) {
  const std::size_t start = out.size();
  WriteFixed2(out, value);
  const std::string_view text(out.data() + start, out.size() - start);
  if (text.size() > kMaxCached) return;
  slot.bits = std::bit_cast<std::uint64_t>(value);
  slot.size = static_cast<std::uint8_t>(text.size());
  std::memcpy(slot.text, text.data(), text.size());
}

}  // namespace tarnwick::pdf
