/*
 * Checks line wrapping case by case: a table pairs text, width and font with the exact lines
 * expected, and two further tests look at rules that hold for every piece. The table and the
 * long-word test measure with DefaultMeasurer, so their widths depend on its glyph widths. The
 * last test brings its own measurer with plain arithmetic, which makes its break points easy to
 * work out by hand.
 */
#include "layout/wrap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layout/measure.h"

namespace tarnwick::layout {
namespace {

using Lines = std::vector<std::string>;

constexpr FontSpec kPlain24{.height_px = 24};
constexpr FontSpec kBold24{.height_px = 24, .bold = true};

TEST(WrapTest, Lines) {
  // Used at two widths: at 751 the paragraph fits and keeps its four leading spaces, at 300 it is
  // broken and loses them.
  const std::string grind = "    Grind: Espresso · Roast: Medium";
  const struct Case {
    std::string name;
    std::string text;
    std::int64_t max_width;
    FontSpec font;
    Lines want;
  } kCases[] = {
      {"width 0 keeps everything", "a\n\nb  \r\n", 0, kPlain24, {"a\n\nb  \r\n"}},
      {"negative width keeps everything", "x", -5, kPlain24, {"x"}},
      {"empty text", "", 300, kPlain24, {}},
      {"only blank lines", " \n\t\n\r\n\n", 300, kPlain24, {}},
      {"blank lines vanish",
       "First line\n\n \t \u3000\nSecond line",
       751,
       kPlain24,
       {"First line", "Second line"}},
      {"carriage returns removed", "abc\r\r\ndef\r", 751, kPlain24, {"abc", "def"}},
      {"fitting paragraph kept exactly", grind + "  ", 751, kPlain24, {grind + "  "}},
      {"broken paragraph drops leading spaces",
       grind,
       300,
       kPlain24,
       {"Grind: Espresso · Roast:", "Medium"}},
      {"bold sentence",
       "Fragile item — please pack with bubble wrap & leave at front porch.",
       300,
       kBold24,
       {"Fragile item — please pack", "with bubble wrap & leave", "at front porch."}},
      {"CJK breaks before any character",
       "一二三四五六七八九",
       100,
       kPlain24,
       {"一二三四", "五六七八", "九"}},
      {"space run at a break is dropped", "aaa    bbb", 40, kPlain24, {"aaa", "bbb"}},
      {"space that overflows ends the line", "aaa  bbb", 50, kPlain24, {"aaa", "bbb"}},
      {"code point wider than the line stands alone", "中中", 10, kPlain24, {"中", "中"}},
      {"invalid bytes carried over unchanged",
       "\xff\xff\xff\xff\xff",
       50,
       kPlain24,
       {"\xff\xff", "\xff\xff", "\xff"}},
      {"trailing spaces of the last line removed", "aaaa bbbb   ", 60, kPlain24, {"aaaa", "bbbb"}},
      // "i wwww" is 92 dots and "wwwww" 98: the word after the break must not take the next
      // letter past the width.
      {"word after a narrow first word still fits", "i wwwww", 95, kPlain24, {"i", "wwww", "w"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WrapByPixelWidth(c.text, c.max_width, c.font, DefaultMeasurer()), c.want);
  }
}

// With no space to break at, each cut falls between letters and drops nothing, so the pieces
// joined together must give the word back.
TEST(WrapTest, LongWordIsCutIntoPiecesThatFit) {
  const std::string word = "Pneumonoultramicroscopicsilicovolc";  // 34 letters
  ASSERT_EQ(word.size(), 34u);
  const Lines lines = WrapByPixelWidth(word, 100, kPlain24, DefaultMeasurer());
  // More than one line proves that the word really was broken; otherwise the checks in the loop
  // would say little.
  ASSERT_GT(lines.size(), 1u);
  std::string joined;
  for (const auto& line : lines) {
    SCOPED_TRACE(line);
    EXPECT_FALSE(line.empty());
    EXPECT_LE(DefaultMeasurer().MeasureWidth(line, kPlain24), 100);
    joined += line;
  }
  EXPECT_EQ(joined, word);
}

// The font reaches the measurer unchanged, and every broken line fits.
TEST(WrapTest, UsesTheGivenMeasurerAndFont) {
  // Keeps only the font of the latest call; `seen` is mutable because MeasureWidth is const.
  struct CountingMeasurer final : TextMeasurer {
    mutable FontSpec seen;
    std::int64_t MeasureWidth(std::string_view text, const FontSpec& f) const override {
      seen = f;
      return static_cast<std::int64_t>(text.size()) * 10;  // 10 dots a byte
    }
  } measurer;
  const FontSpec odd{.height_px = 7, .width_px = 3, .bold = true, .underline = true, .mono = true};
  // The whole text is 11 bytes, 110 dots, so it is broken. "ab cd" is exactly 50 and still fits,
  // the next space would make 60 and ends the line, and "ef gh" is 50 again.
  EXPECT_EQ(WrapByPixelWidth("ab cd ef gh", 50, odd, measurer), (Lines{"ab cd", "ef gh"}));
  EXPECT_EQ(measurer.seen, odd);
}

}  // namespace
}  // namespace tarnwick::layout
