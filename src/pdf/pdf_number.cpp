#include "pdf/pdf_number.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace tarnwick::pdf {
namespace {

// Beyond this the scaled value loses the hundredths; printf takes over.
constexpr double kFastLimit = 1e12;
// A scaled value this close to a half could round either way after the multiplication.
constexpr double kTieMargin = 1e-6;

char* WriteSlow(char* out, double value) {
  const int n = std::snprintf(out, kMaxFixed2Chars, "%.2f", value);
  if (n <= 0) return out;
  return out + std::min(static_cast<std::size_t>(n), kMaxFixed2Chars - 1);
}

}  // namespace

char* WriteFixed2(char* out, double value) {
  if (!std::isfinite(value)) return WriteSlow(out, value);
  const double scaled = std::fabs(value) * 100.0;
  if (scaled >= kFastLimit) return WriteSlow(out, value);
  // Below the limit the conversion is exact and truncation is the floor (the value is positive).
  const auto whole = static_cast<unsigned long long>(scaled);
  const double fraction = scaled - static_cast<double>(whole);
  if (std::fabs(fraction - 0.5) < kTieMargin) return WriteSlow(out, value);
  unsigned long long v = fraction > 0.5 ? whole + 1 : whole;

  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  // Digits are produced from the right into a scratch buffer, then copied out in one piece of a
  // fixed size (the caller's room is far larger), which compiles to two moves instead of a call.
  constexpr std::size_t kCopy = 16;  // more than the 15 characters the fast path can produce
  char buf[2 * kCopy];
  char* end = buf + kCopy;
  char* p = end - 3;  // "d.dd": the two decimals, the point, then the whole part
  std::memcpy(p + 1, kPairs + 2 * (v % 100), 2);
  *p = '.';
  v /= 100;
  while (v >= 100) {
    p -= 2;
    std::memcpy(p, kPairs + 2 * (v % 100), 2);
    v /= 100;
  }
  if (v >= 10) {
    p -= 2;
    std::memcpy(p, kPairs + 2 * v, 2);
  } else {
    *--p = static_cast<char>('0' + v);
  }
  if (std::signbit(value)) *--p = '-';
  std::memcpy(out, p, kCopy);
  return out + (end - p);
}

void AppendFixed2(std::string& out, double value) {
  char buf[kMaxFixed2Chars];
  out.append(buf, static_cast<std::size_t>(WriteFixed2(buf, value) - buf));
}

}  // namespace tarnwick::pdf
