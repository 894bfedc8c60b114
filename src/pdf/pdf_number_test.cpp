/*
 * Holds the number formatting to what snprintf prints for "%.2f", character by character. The
 * first test covers the plain conversion over special, regular and random values; the second sends
 * a sequence through one Fixed2Writer, so that stored texts, replaced slots and uncached values
 * must all give the same output.
 */
#include "pdf/pdf_number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <vector>

namespace tarnwick::pdf {
namespace {

std::string ViaPrintf(double v) {
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

std::string Fixed2(double v) {
  fmt::memory_buffer s;
  WriteFixed2(s, v);
  return fmt::to_string(s);
}

TEST(WriteFixed2, MatchesPrintfExactly) {
  // 0.125 and 0.375 are exact ties in binary and go to the even digit, 0.12 and 0.38; 2.675 is
  // stored slightly below its decimal value and gives 2.67.
  const double kSpecial[] = {0.0,
                             -0.0,
                             0.004,
                             -0.004,
                             0.005,
                             -0.005,
                             0.125,
                             0.375,
                             1.005,
                             2.675,
                             1e11,
                             -1e11,
                             1e13,
                             -1e13,
                             1e300,
                             5e-324,
                             113.4975369458128,
                             226.64039408866995,
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN()};
  for (double v : kSpecial) EXPECT_EQ(Fixed2(v), ViaPrintf(v)) << v;

  // Every dot-to-point conversion a page can produce, and offsets from a page height.
  for (std::int64_t px = -20000; px <= 200000; ++px) {
    const double pt = static_cast<double>(px) * 72.0 / 203.0;
    ASSERT_EQ(Fixed2(pt), ViaPrintf(pt)) << px;
    // 0.3546... is 72/203, one dot in points; half of it is taken off as PaintCommand does for a
    // line one dot thick.
    const double offset = 430.94088669950737 - pt - 0.35467980295566504 / 2;
    ASSERT_EQ(Fixed2(offset), ViaPrintf(offset)) << px;
  }
  // The fixed seed repeats the same sequence on each run, so a failure can be reproduced.
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> dist(-1e6, 1e6);
  for (int i = 0; i < 200000; ++i) {
    // Dividing by 1 to 1000 mixes in smaller magnitudes, which the even spread up to a million
    // would rarely produce.
    const double v = dist(rng) / (1 + static_cast<double>(i % 1000));
    ASSERT_EQ(Fixed2(v), ViaPrintf(v)) << v;
  }
}

TEST(Fixed2Writer, MatchesPrintfThroughRepeatsAndEvictions) {
  // 0.0 comes first (its bits are an empty slot's); repeats hit the cache; 9999.99 is among the
  // longest texts kept, -1000.00 and longer bypass it; a thousand distinct values evict one
  // another.
  const double kNaN = std::numeric_limits<double>::quiet_NaN();
  std::vector<double> values = {0.0,   -0.0,  0.0,     -0.0,    9999.99, 9999.99, -1000.0, -1000.0,
                                1e300, 1e300, -999.99, -999.99, 10000.0, 10000.0, -0.0};
  values.insert(values.end(), {2.675, 2.675, kNaN, kNaN, -0.004, -0.004, 0.004});
  // Three rounds of 1000 values over 256 slots: most values cannot still be stored when they come
  // round again.
  for (int i = 0; i < 3000; ++i) values.push_back(static_cast<double>(i % 1000) * 72.0 / 203.0);
  Fixed2Writer writer;
  fmt::memory_buffer cached;
  std::string expected;
  for (double v : values) {
    writer.Write(cached, v);
    // The blank marks where each number ends, so a text of the wrong length cannot run into its
    // neighbour unnoticed.
    cached.push_back(' ');
    expected += ViaPrintf(v) + ' ';
  }
  EXPECT_EQ(fmt::to_string(cached), expected);
}

}  // namespace
}  // namespace tarnwick::pdf
