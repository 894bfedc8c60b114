#include "escpos/raster.h"

#include <gtest/gtest.h>

#include "escpos/receipt_printer.h"
#include "escpos/text_picture.h"

namespace tarnwick::escpos {
namespace {

std::string Header(int row_bytes, int rows) {
  return std::string{0x1D,
                     'v',
                     '0',
                     0,
                     static_cast<char>(row_bytes & 0xFF),
                     static_cast<char>(row_bytes >> 8),
                     static_cast<char>(rows & 0xFF),
                     static_cast<char>(rows >> 8)};
}

TEST(RasterBands, RowsInBandsOfAtMost256) {
  // 10 dots wide (2 bytes a row, the last 6 bits white), 300 rows: bands of 256 and 44.
  images::MonoBitmap picture(10, 300);
  picture.Set(0, 0);
  picture.Set(9, 0);
  picture.Set(8, 299);
  const std::string bytes = RasterBands(picture);
  ASSERT_EQ(bytes.size(), 8 + 256 * 2 + 8 + 44 * 2u);
  EXPECT_EQ(bytes.substr(0, 8), Header(2, 256));
  EXPECT_EQ(bytes.substr(8, 2), std::string("\x80\x40", 2));  // dots 0 and 9 of the top row
  EXPECT_EQ(bytes.substr(8 + 512, 8), Header(2, 44));
  EXPECT_EQ(bytes.substr(bytes.size() - 2), std::string("\x00\x80", 2));  // dot 8, last row
  EXPECT_EQ(RasterBands({}), "");
  // Exactly 256 rows stay one band.
  EXPECT_EQ(RasterBands(images::MonoBitmap(8, 256)).size(), 8 + 256u);
}

TEST(TextPicture, PrinterCellsWideCharactersAndWrapping) {
  const images::MonoBitmap line = DrawTextLine("A\xe4\xb8\xad", kDots80mm, NoFonts());  // "A中"
  EXPECT_EQ(line.width, 12 + 24);
  EXPECT_EQ(line.height, kLinePitch);
  // Box glyphs: A's outline at dots 1..10 of its cell, 中's at 13..34, both on rows 1..22.
  EXPECT_TRUE(line.At(1, 1) && line.At(10, 22) && line.At(13, 1) && line.At(34, 22));
  EXPECT_FALSE(line.At(11, 1) || line.At(12, 1) || line.At(5, 23));
  // 49 letters on 576 dots: 48 on the first row, one on the next pitch.
  const images::MonoBitmap wrapped = DrawTextLine(std::string(49, 'x'), kDots80mm, NoFonts());
  EXPECT_EQ(wrapped.width, kDots80mm);
  EXPECT_EQ(wrapped.height, 2 * kLinePitch);
  EXPECT_TRUE(wrapped.At(1, kLinePitch + 1));
  EXPECT_FALSE(wrapped.At(13, kLinePitch + 1));
  // Control characters take no room; a tab is a blank.
  EXPECT_EQ(DrawTextLine("a\x01\tb", kDots80mm, NoFonts()).width, 36);
  EXPECT_TRUE(IsWideChar(U'\u4E2D') && IsWideChar(U'\uFF01') && !IsWideChar(U'\u00E9'));
}

}  // namespace
}  // namespace tarnwick::escpos
