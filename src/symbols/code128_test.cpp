/*
 * Checks the Code 128 encoder in two ways: against bar positions and size formulas worked out by
 * hand, and by reading painted symbols back with the zbar library. Pairs reduces a symbol to
 * offsets and widths for comparison, and ExpectWellFormed holds the rules for symbols of any
 * length. The zbar part is compiled only when its header is found; otherwise a test of the same
 * name skips, or fails when the CI variable is "true".
 */
#include "symbols/code128.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#if __has_include(<zbar.h>)
#include <zbar.h>
#define TARNWICK_HAVE_ZBAR 1
#endif

namespace tarnwick::symbols {
namespace {

using Pair = std::pair<std::int64_t, std::int64_t>;  // (X, Width)

std::vector<Pair> Pairs(const Code128Symbol& s) {
  std::vector<Pair> out;
  out.reserve(s.runs.size());
  for (const auto& r : s.runs) out.emplace_back(r.x, r.width);
  return out;
}

// Runs are black, in order, apart, and inside the symbol between its quiet zones.
void ExpectWellFormed(const Code128Symbol& s, std::size_t kept_chars) {
  // Start and check have 3 bars each and stop has 4, which makes the 10; their 11 + 11 + 13
  // modules and two quiet zones of 10 make the 55. The ASSERT also keeps front() and back() off an
  // empty vector.
  ASSERT_EQ(s.runs.size(), 3 * kept_chars + 10);
  EXPECT_EQ(s.total_width, static_cast<std::int64_t>(11 * kept_chars + 55));
  EXPECT_EQ(s.runs.front().x, 10);
  EXPECT_EQ(s.runs.back().x + s.runs.back().width, s.total_width - 10);
  for (std::size_t i = 0; i < s.runs.size(); ++i) {
    EXPECT_TRUE(s.runs[i].black);
    EXPECT_GE(s.runs[i].width, 1);
    EXPECT_LE(s.runs[i].width, 4);
    if (i > 0) {
      // Each pattern before the stop ends with a space, so neighbouring symbols are also 1 to 4
      // modules apart.
      const std::int64_t gap = s.runs[i].x - (s.runs[i - 1].x + s.runs[i - 1].width);
      EXPECT_GE(gap, 1);
      EXPECT_LE(gap, 4);
    }
  }
}

TEST(Code128Test, EmptyTextEncodesZero) {
  const Code128Symbol s = EncodeCode128B("");
  ExpectWellFormed(s, 1);
  EXPECT_EQ(s.total_width, 66);
  // Start B "211214" then "0" (value 16, "123122").
  const std::vector<Pair> head = {{10, 2}, {13, 1}, {16, 1}, {21, 1}, {24, 3}, {28, 2}};
  const auto got = Pairs(s);
  // Six runs are the three bars of start B and the three of "0"; the check and stop are covered by
  // the comparison below.
  EXPECT_EQ(std::vector<Pair>(got.begin(), got.begin() + 6), head);
  EXPECT_EQ(s.runs.back().x + s.runs.back().width, 56);
  EXPECT_EQ(got, Pairs(EncodeCode128B("0")));
}

TEST(Code128Test, KnownAnswerABC) {
  // Values 104, 33, 34, 35, check (104 + 33 + 68 + 105) mod 103 = 1, stop 106.
  const std::vector<Pair> want = {
      {10, 2}, {13, 1}, {16, 1},           // start B  211214
      {21, 1}, {23, 1}, {27, 2},           // A  33    111323
      {32, 1}, {36, 1}, {38, 2},           // B  34    131123
      {43, 1}, {47, 1}, {51, 2},           // C  35    131321
      {54, 2}, {58, 2}, {61, 2},           // check 1  222122
      {65, 2}, {70, 3}, {74, 1}, {76, 2},  // stop     2331112
  };
  const Code128Symbol s = EncodeCode128B("ABC");
  ExpectWellFormed(s, 3);
  // Stop begins at module 65 and is 13 wide, so it ends at 78; the right quiet zone makes 88.
  EXPECT_EQ(s.total_width, 88);
  EXPECT_EQ(Pairs(s), want);
}

// The filter works on bytes: in UTF-8 a non-ASCII character consists of bytes above 0x7F, so it
// vanishes whole. The "7" is a literal of its own because it would otherwise be read as part of
// the hex escape.
TEST(Code128Test, FiltersToPrintableASCII) {
  const struct Case {
    std::string name;
    std::string text;
    std::string same_as;
  } kCases[] = {
      {"accented and Chinese only", "ÉÜ中文", "0"},
      {"accented U, n, accented i", "Ünï", "n"},
      {"tab between letters", "A\tB", "AB"},
      {"control bytes and DEL", "\x01Z\x7f\x1b", "Z"},
      {"spaces stay", " A B ", " A B "},
      {"invalid UTF-8 bytes",
       "\xff\xfe"
       "7",
       "7"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const Code128Symbol got = EncodeCode128B(c.text);
    EXPECT_EQ(Pairs(got), Pairs(EncodeCode128B(c.same_as)));
    EXPECT_EQ(got.total_width, EncodeCode128B(c.same_as).total_width);
  }
  ExpectWellFormed(EncodeCode128B("Ünï"), 1);
}

#ifdef TARNWICK_HAVE_ZBAR

using namespace zbar;  // the C API, declared in a namespace when included from C++

// Paints the symbol 3 px per module and 80 px tall on white and reads it with zbar.
std::vector<std::string> Decode(const Code128Symbol& s) {
  constexpr int kPxPerModule = 3, kHeight = 80;
  const int width = static_cast<int>(s.total_width) * kPxPerModule;
  // One byte per pixel, row by row, as the Y800 format set below expects.
  std::vector<unsigned char> grey(static_cast<std::size_t>(width * kHeight), 0xFF);
  for (const auto& run : s.runs) {
    for (int y = 0; y < kHeight; ++y) {
      for (std::int64_t x = run.x * kPxPerModule; x < (run.x + run.width) * kPxPerModule; ++x) {
        grey[static_cast<std::size_t>(std::int64_t{y} * width + x)] = 0;
      }
    }
  }
  zbar_image_scanner_t* scanner = zbar_image_scanner_create();
  // All symbologies are switched off before Code 128 is switched on; the other way round would
  // disable it too.
  zbar_image_scanner_set_config(scanner, ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
  zbar_image_scanner_set_config(scanner, ZBAR_CODE128, ZBAR_CFG_ENABLE, 1);
  zbar_image_t* image = zbar_image_create();
  zbar_image_set_format(image, zbar_fourcc('Y', '8', '0', '0'));
  zbar_image_set_size(image, static_cast<unsigned>(width), kHeight);
  // The null handler means zbar does not free the pixels. grey keeps owning them and has to
  // outlive the image.
  zbar_image_set_data(image, grey.data(), grey.size(), nullptr);
  std::vector<std::string> found;
  if (zbar_scan_image(scanner, image) > 0) {
    for (auto* sym = zbar_image_first_symbol(image); sym; sym = zbar_symbol_next(sym)) {
      if (zbar_symbol_get_type(sym) != ZBAR_CODE128) continue;
      found.emplace_back(zbar_symbol_get_data(sym), zbar_symbol_get_data_length(sym));
    }
  }
  zbar_image_destroy(image);
  zbar_image_scanner_destroy(scanner);
  return found;
}

std::vector<std::string> DecodeValues() {
  std::vector<std::string> values = {
      "0",
      "TK-1024",
      "ORDER #TK-1024",
      "Hello, World!",
      "a b  c",
      " lead",
      "trail ",
      "~!@#$%^&*()_+{}|:\"<>?`-=[]\\;',./",
      "0123456789012345678901234567890123456789",
  };
  // Two-character values whose check values cover 0..102, so every pattern the encoder can
  // emit (data, check, start B, stop) is read by an independent decoder.
  for (int check = 0; check < 103; ++check) {
    for (int v1 = 0; v1 <= 94; ++v1) {
      // (104 + v1 + 2·v2) mod 103 = check
      const int v2 = (((check - 104 - v1) % 103 + 103) % 103 * 52) % 103;  // 52 = 2⁻¹ mod 103
      // For check 88 and v1 = 0, v2 comes out as 95, which no printable character has. v1 = 1
      // gives 43, and (104 + 1 + 86) mod 103 is 88, so that pair is used.
      if (v2 <= 94) {
        values.push_back({static_cast<char>(v1 + 32), static_cast<char>(v2 + 32)});
        break;
      }
    }
  }
  return values;
}

TEST(Code128Test, ZbarReadsEveryValueBack) {
  const auto values = DecodeValues();
  // One pair for each of the 103 check values plus the 9 fixed texts; a check value without a pair
  // would fail here.
  ASSERT_GE(values.size(), 103u + 9u);
  for (const auto& value : values) {
    SCOPED_TRACE("\"" + value + "\"");
    // Comparing whole vectors also rejects a symbol that is read twice or not at all.
    EXPECT_EQ(Decode(EncodeCode128B(value)), std::vector<std::string>{value});
  }
}

#else

TEST(Code128Test, ZbarReadsEveryValueBack) {
  // getenv returns null for an unset variable, so ci is tested before a string is built from it.
  if (const char* ci = std::getenv("CI"); ci && std::string(ci) == "true")
    FAIL() << "zbar is missing";
  GTEST_SKIP() << "zbar.h not installed";
}

#endif

}  // namespace
}  // namespace tarnwick::symbols
