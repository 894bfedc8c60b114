/*
 * Pins down the text widths and scaled fonts that layout depends on, as exact integer dots. The
 * width table runs through the shared default measurer, and the scale table compares whole
 * FontSpec values. Expected numbers are written out rather than computed, so a changed width
 * factor or rounding rule shows up as a failing named case.
 */
#include "gdi/measure.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnwick::gdi {
namespace {

FontSpec font(std::int64_t height, bool bold = false, bool mono = false) {
  return FontSpec{.HeightPx = height, .Bold = bold, .Mono = mono};
}

// The expectations fit per-character factors of the font height, summed first and rounded once.
// "Printer:" is 0.68 for P, 0.52 each for n and e, 0.36 each for r, t and r, and 0.28 each for i
// and the colon: 3.36 in all. Bold raises n and e to 0.56, giving 3.44 × 24 = 82.56, hence 83.
TEST(MeasureTest, Widths) {
  const struct Case {
    std::string name;
    std::string text;
    FontSpec font;
    std::int64_t want;
  } kCases[] = {
      {"empty", "", font(24), 0},
      {"mixed classes", "Printer:", font(24), 81},  // 3.36 × 24 = 80.64
      {"bold widens lower case", "Printer:", font(24, true), 83},
      {"capitals ignore weight", "SKU", font(24), 49},
      {"capitals bold", "SKU", font(24, true), 49},
      {"monospaced", "SKU", font(24, false, true), 43},  // 3 × 24 × 0.6 = 43.2
      {"monospaced counts code points", "中文", font(24, false, true), 29},
      {"CJK", "中文", font(24), 48},
      {"star and space", "* ", font(24), 19},
      {"W is wide, not a plain capital", "W", font(24), 20},
      {"W rounds down", "W", font(20), 16},               // 16.4
      {"half rounds away from zero", "W", font(25), 21},  // 20.5
      {"narrow capital I", "I", font(100), 28},
      {"narrow and slim punctuation", "il1.,:;|!'` fjrt()-/", font(100), 12 * 28 + 8 * 36},
      {"wide symbols", "mw@#%&", font(100), 6 * 82},
      {"other ASCII, tab, accents, euro", "ab\téé€", font(100), 6 * 52},
      {"other ASCII bold", "ab\téé€", font(100, true), 6 * 56},
      {"U+2E80 is still half width", "\u2E80", font(100), 52},
      {"past U+2E80 is full width", "\u2E81か한Ａ", font(100), 400},
      {"invalid byte is U+FFFD", "\xff", font(24), 24},
      {"truncated sequence is one U+FFFD per byte", "\xe4\xb8", font(24), 48},
      {"U+FFFD itself", "\uFFFD", font(24), 24},
      {"leading spaces", "    Grind: Espresso · Roast: Medium", font(24), 382},
      {"underline and width field do not matter",
       "Printer:", FontSpec{.HeightPx = 24, .WidthPx = 99, .Underline = true}, 81},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(defaultMeasurer().MeasureWidth(c.text, c.font), c.want);
  }
}

// Compares addresses, not values: two equal but separate measurers would fail.
TEST(MeasureTest, DefaultMeasurerIsOneInstance) {
  EXPECT_EQ(&defaultMeasurer(), &defaultMeasurer());
}

TEST(MeasureTest, FontForScale) {
  // "2x2" turns bold on even when the caller did not ask for it; the other scales keep the
  // caller's weight. An empty or unknown scale leaves the height at the base.
  const struct Case {
    std::int64_t base;
    std::string scale;
    bool bold;
    std::int64_t want_height;
    bool want_bold;
  } kCases[] = {
      {24, "1x2", false, 35, false}, {24, "2x1", false, 30, false}, {24, "2x2", false, 42, true},
      {24, "1x1", false, 24, false}, {24, "", true, 24, true},      {24, "3x3", false, 24, false},
      {24, "2X2", false, 24, false},  // keywords are case-sensitive
      {23, "1x2", true, 33, true},   {23, "2x1", false, 29, false}, {23, "2x2", false, 40, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.base) + " " + c.scale);
    // Underline must pass through unchanged and must not affect height or weight, so both values
    // run against the same expectation.
    for (const bool underline : {false, true}) {
      const FontSpec want{.HeightPx = c.want_height,
                          .WidthPx = 0,
                          .Bold = c.want_bold,
                          .Underline = underline,
                          .Mono = false};
      EXPECT_EQ(fontForScale(c.base, c.scale, c.bold, underline), want);
    }
  }
}

}  // namespace
}  // namespace tarnwick::gdi
