#include "gdi/pdf_number.h"

#include <cmath>
#include <cstdio>

namespace tarnwick::gdi {
namespace {

// Beyond this the scaled value loses the hundredths; printf takes over.
constexpr double kFastLimit = 1e12;
// A scaled value this close to a half could round either way after the multiplication.
constexpr double kTieMargin = 1e-6;

void appendSlow(std::string& out, double value) {
  char buf[400];
  const int n = std::snprintf(buf, sizeof buf, "%.2f", value);
  if (n > 0) out.append(buf, static_cast<std::size_t>(n) < sizeof buf ? n : sizeof buf - 1);
}

}  // namespace

void appendFixed2(std::string& out, double value) {
  if (!std::isfinite(value)) return appendSlow(out, value);
  const double scaled = std::fabs(value) * 100.0;
  if (scaled >= kFastLimit) return appendSlow(out, value);
  const double floor = std::floor(scaled);
  if (std::fabs(scaled - floor - 0.5) < kTieMargin) return appendSlow(out, value);
  const auto hundredths = static_cast<unsigned long long>(scaled - floor > 0.5 ? floor + 1 : floor);

  char buf[32];
  char* end = buf + sizeof buf;
  char* p = end;
  unsigned long long v = hundredths;
  *--p = static_cast<char>('0' + v % 10), v /= 10;
  *--p = static_cast<char>('0' + v % 10), v /= 10;
  *--p = '.';
  do {
    *--p = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  if (std::signbit(value)) *--p = '-';
  out.append(p, static_cast<std::size_t>(end - p));
}

}  // namespace tarnwick::gdi
