/*
 * Pins the width estimate and the scale keywords to exact dot values. Both tables run through the
 * public functions, so a changed factor, rounding rule or weight rule shows up under the name of
 * the case it breaks.
 */
#include "layout/measure.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnwick::layout {
namespace {

FontSpec Font(std::int64_t height, bool bold = false, bool mono = false) {
  return FontSpec{.height_px = height, .bold = bold, .mono = mono};
}

TEST(MeasureTest, Widths) {
  // Widths add up hundredths of the font height. "Printer:" is 68 + 36 + 28 + 52 + 36 + 52 + 36 +
  // 28 = 336, times 24 gives 80.64, so 81 dots. Bold raises only n and e, from 52 to 56, which
  // makes 344 and 82.56, so 83.
  const struct Case {
    std::string name;
    // Raw bytes, not always valid UTF-8: the two bytes of a cut-off sequence count 100 each, so 48
    // dots at height 24.
    std::string text;
    FontSpec font;
    std::int64_t want;
  } kCases[] = {
      {"empty", "", Font(24), 0},
      {"mixed classes", "Printer:", Font(24), 81},  // 3.36 × 24 = 80.64
      {"bold widens lower case", "Printer:", Font(24, true), 83},
      {"capitals ignore weight", "SKU", Font(24), 49},
      {"capitals bold", "SKU", Font(24, true), 49},
      {"monospaced", "SKU", Font(24, false, true), 43},  // 3 × 24 × 0.6 = 43.2
      {"monospaced counts code points", "中文", Font(24, false, true), 29},
      {"CJK", "中文", Font(24), 48},
      {"star and space", "* ", Font(24), 19},
      {"W is wide, not a plain capital", "W", Font(24), 20},
      {"W rounds down", "W", Font(20), 16},               // 16.4
      {"half rounds away from zero", "W", Font(25), 21},  // 20.5
      {"narrow capital I", "I", Font(100), 28},
      {"narrow and slim punctuation", "il1.,:;|!'` fjrt()-/", Font(100), 12 * 28 + 8 * 36},
      {"wide symbols", "mw@#%&", Font(100), std::int64_t{6} * 82},
      {"other ASCII, tab, accents, euro", "ab\téé€", Font(100), std::int64_t{6} * 52},
      {"other ASCII bold", "ab\téé€", Font(100, true), std::int64_t{6} * 56},
      {"U+2E80 is still half width", "\u2E80", Font(100), 52},
      {"past U+2E80 is full width", "\u2E81か한Ａ", Font(100), 400},
      {"invalid byte is U+FFFD", "\xff", Font(24), 24},
      {"truncated sequence is one U+FFFD per byte", "\xe4\xb8", Font(24), 48},
      {"U+FFFD itself", "\uFFFD", Font(24), 24},
      {"leading spaces", "    Grind: Espresso · Roast: Medium", Font(24), 382},
      {"underline and width field do not matter",
       "Printer:", FontSpec{.height_px = 24, .width_px = 99, .underline = true}, 81},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DefaultMeasurer().MeasureWidth(c.text, c.font), c.want);
  }
}

TEST(MeasureTest, DefaultMeasurerIsOneInstance) {
  // Compares addresses, because the measurer has no state by which two instances could be told
  // apart.
  EXPECT_EQ(&DefaultMeasurer(), &DefaultMeasurer());
}

TEST(MeasureTest, FontForScale) {
  const struct Case {
    std::int64_t base;
    // Goes through ParseKeyword, so parsing and font mapping are tested together; an empty or
    // unknown keyword must keep the base height and weight.
    std::string scale;
    bool bold;
    // Rounded to whole dots: 23 × 1.45 = 33.35 gives 33, and 23 × 1.25 = 28.75 gives 29.
    std::int64_t want_height;
    // Differs from `bold` only for "2x2", which turns bold on by itself.
    bool want_bold;
  } kCases[] = {
      {24, "1x2", false, 35, false}, {24, "2x1", false, 30, false}, {24, "2x2", false, 42, true},
      {24, "1x1", false, 24, false}, {24, "", true, 24, true},      {24, "3x3", false, 24, false},
      {24, "2X2", false, 24, false},  // keywords are case-sensitive
      {23, "1x2", true, 33, true},   {23, "2x1", false, 29, false}, {23, "2x2", false, 40, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.base) + " " + c.scale);
    // Underline has to pass through at every scale, and comparing whole FontSpec values also holds
    // the width at 0 and mono at false.
    for (const bool underline : {false, true}) {
      const FontSpec want{.height_px = c.want_height,
                          .width_px = 0,
                          .bold = c.want_bold,
                          .underline = underline,
                          .mono = false};
      EXPECT_EQ(
          FontForScale(c.base, document::ParseKeyword<document::Scale>(c.scale), c.bold, underline),
          want);
    }
  }
}

}  // namespace
}  // namespace tarnwick::layout
