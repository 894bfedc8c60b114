// Text in each code table and in Kanji (GB18030) mode, drawn with the machine's real fonts: each
// cell must hold exactly the glyph the same fonts draw for the expected Unicode character.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "ticket_preview/freetype_fonts.h"
#include "ticket_preview/interpreter.h"
#include "ticket_preview/preview_testing.h"
#include "ticket_preview/ticket_preview.h"

namespace tarnwick::ticket_preview {
namespace {

using testing::Bytes;
using testing::Crop;

// Renders short command streams and compares cells cut from the roll, dot for dot, with glyphs
// drawn by the same font object, so the tests check decoding, placement and scaling rather than
// the shapes of the fonts. The fixture shares one set of fonts, and SetUp checks before each test
// that both kinds are there. When one is missing, InCI decides the outcome: a failure if the
// variable CI is exactly "true", a skip otherwise.
bool InCI() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string(ci) == "true";
}

class PreviewTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fonts.HasMonospace() || !fonts.HasCJK()) {
      if (InCI())
        FAIL() << "fonts missing: monospace " << fonts.HasMonospace() << ", CJK " << fonts.HasCJK();
      GTEST_SKIP() << "a monospace or CJK font is not installed";
    }
  }
  static inline const FreeTypeFonts fonts{FindFontFiles()};
};

// Byte D5 tells the tables apart: it is ╒ in PC437, € in PC858 and Õ in WPC1252.
TEST_F(PreviewTextTest, EachCodeTableDrawsItsCharacters) {
  const struct Case {
    const char* name;
    std::string select;  // ESC t n, or nothing for the power-on table
    std::string bytes;
    std::u32string want;
  } kCases[] = {
      {"PC437 by default", "", "\x9C\x82\xD5\xE1", U"£é╒ß"},
      {"PC437 (ESC t 0)", Bytes({0x1B, 't', 0}), "\x9C\x82\xD5\xE1", U"£é╒ß"},
      {"PC858 (ESC t 19)", Bytes({0x1B, 't', 19}), "\xD5\x9D\x82\xE1", U"€Øéß"},
      {"WPC1252 (ESC t 16)", Bytes({0x1B, 't', 16}), "\x80\xD5\xE9\xDF", U"€Õéß"},
      {"unknown tables read as PC437", Bytes({0x1B, 't', 99}), "\x9C\xD5", U"£╒"},
      {"ASCII in every table", Bytes({0x1B, 't', 16}), "Ab9~", U"Ab9~"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const MonoBitmap roll = RenderTicket(c.select + c.bytes + "\n", kDots80mm, fonts);
    for (std::size_t i = 0; i < c.want.size(); ++i) {
      SCOPED_TRACE(i);
      const MonoBitmap want = fonts.Glyph(c.want[i], 12, 24);
      // Equality alone would also hold if both sides were blank, or both were the picture BoxGlyph
      // draws, so these two are ruled out first.
      EXPECT_GT(testing::CountInk(want), 0);
      EXPECT_NE(want, BoxGlyph(c.want[i], 12, 24));
      EXPECT_EQ(Crop(roll, static_cast<int>(i) * 12, 0, 12, 24), want);
    }
  }
}

TEST_F(PreviewTextTest, KanjiModeReadsGB18030) {
  const struct Case {
    const char* name;
    // In the mixed case the literal is split before B, which would otherwise be read as another
    // digit of the hex escape.
    std::string bytes;
    std::u32string want;  // one cell each: wide (24 dots) for Chinese, 12 otherwise
  } kCases[] = {
      {"two-byte characters", "\xD6\xD0\xCE\xC4", U"中文"},
      {"mixed with ASCII",
       "A\xD6\xD0"
       "B",
       U"A中B"},
      {"euro sign", "\xA2\xE3", U"€"},
      {"four-byte sequence", "\x81\x30\x84\x36", U"¥"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const MonoBitmap roll = RenderTicket(Bytes({0x1C, '&'}) + c.bytes + "\n", kDots80mm, fonts);
    int x = 0;
    for (char32_t ch : c.want) {
      // For "A中B" the cells start at 0, 12 and 36, and x ends at 48.
      const int w = ch < 0x80 ? 12 : 24;
      EXPECT_EQ(Crop(roll, x, 0, w, 24), fonts.Glyph(ch, w, 24)) << static_cast<int>(ch);
      x += w;
    }
    // The rest of the line must be blank, so a sequence wrongly read as extra characters shows up
    // as ink.
    EXPECT_EQ(testing::CountInk(Crop(roll, x, 0, 576 - x, 30)), 0);
  }
  // FS . leaves Kanji mode: the same bytes are PC437 characters again.
  const MonoBitmap back =
      RenderTicket(Bytes({0x1C, '&', 0x1C, '.'}) + "\xD6\xD0\n", kDots80mm, fonts);
  EXPECT_EQ(Crop(back, 0, 0, 12, 24), fonts.Glyph(U'╓', 12, 24));
  EXPECT_EQ(Crop(back, 12, 0, 12, 24), fonts.Glyph(U'╨', 12, 24));
}

TEST_F(PreviewTextTest, SizesScaleTheGlyph) {
  const MonoBitmap glyph = fonts.Glyph(U'W', 12, 24);
  const MonoBitmap roll = RenderTicket(Bytes({0x1D, '!', 0x12}) + "W\n", kDots80mm, fonts);
  // Fatal, so that the loop below does not read rows the roll lacks.
  ASSERT_EQ(roll.height, 72);
  for (int y = 0; y < 72; ++y) {
    // Each glyph dot must fill a block 2 wide and 3 high: roll dot (5, 7) comes from glyph dot (2,
    // 2).
    for (int x = 0; x < 24; ++x) ASSERT_EQ(roll.At(x, y), glyph.At(x / 2, y / 3)) << x << "," << y;
  }
  const MonoBitmap font_b = RenderTicket(Bytes({0x1B, 'M', 1}) + "W\n", kDots80mm, fonts);
  EXPECT_EQ(Crop(font_b, 0, 0, 9, 17), fonts.Glyph(U'W', 9, 17));
}

}  // namespace
}  // namespace tarnwick::ticket_preview
