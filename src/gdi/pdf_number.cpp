#include "gdi/pdf_number.h"

#include <charconv>

namespace tarnwick::gdi {
namespace {

// The longest text of a double: the largest finite value has 309 digits, then the point, two
// decimals and a sign. to_chars checks the end, so a longer text could only fail, not overflow.
constexpr std::size_t kMaxChars = 320;

}  // namespace

void WriteFixed2(std::string& out, double value) {
  // to_chars prints what printf prints in the C locale, with no locale or format string to read.
  char buf[kMaxChars];
  const auto result = std::to_chars(buf, buf + kMaxChars, value, std::chars_format::fixed, 2);
  out.append(buf, result.ptr);
}

}  // namespace tarnwick::gdi
