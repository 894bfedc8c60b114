/*
 * Renders tickets from raw command bytes and compares the result dot for dot with pictures worked
 * out by hand. Glyphs come from kBoxes, so positions, sizes and feeds can be checked without an
 * installed font. Render sends the bytes through RenderTicket, while Expected paints the wanted
 * character cells on blank paper; images, cuts and underlines get their wanted dots from loops or
 * fills in their own tests. The roll cap test also calls Interpret directly, because it needs a
 * small cap. Comparing whole bitmaps catches stray ink and a wrong roll length as well as
 * misplaced cells.
 */
#include "ticket_preview/interpreter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ticket_preview/fonts.h"
#include "ticket_preview/preview_testing.h"
#include "ticket_preview/ticket_preview.h"

namespace tarnwick::ticket_preview {
namespace {

using testing::Bytes;
using testing::Crop;

// Expected draws the box of U'A' for other letters too, so a comparison shows where a cell landed
// and how big it is, not which letter was printed.
const BoxFonts kBoxes;

MonoBitmap Render(const std::string& bytes, int dots = kDots80mm) {
  return RenderTicket(bytes, dots, kBoxes);
}

// One character cell expected on the roll: a box glyph of cell_w x cell_h scaled up.
struct Cell {
  // x and y are the top left dot of the cell on the roll. The defaults describe an unscaled Font A
  // cell, so {12, 0} alone means a second character on the first line; Font B cells must give 9
  // and 17.
  int x, y, cell_w = 12, cell_h = 24, sx = 1, sy = 1;
};

// Builds the wanted roll from nothing but the cells, without Paper or the interpreter, so a layout
// error cannot appear on both sides of a comparison.
MonoBitmap Expected(int width, int height, const std::vector<Cell>& cells) {
  MonoBitmap out(width, height);
  for (const Cell& c : cells) {
    const MonoBitmap g = BoxGlyph(U'A', c.cell_w, c.cell_h);
    for (int y = 0; y < g.height; ++y) {
      for (int x = 0; x < g.width; ++x) {
        // Each glyph dot becomes a block of sx by sy dots. With scales 3 and 2 at the origin,
        // glyph dot (1, 1) covers columns 3 to 5 and rows 2 to 3.
        if (g.At(x, y)) out.Fill(c.x + x * c.sx, c.y + y * c.sy, c.sx, c.sy);
      }
    }
  }
  return out;
}

TEST(PreviewInterpreterTest, PaperWidthFollowsThePaper) {
  const struct {
    // Widths with no paper of their own, here 0, -3 and 112, fall back to the 80 mm roll, while 57
    // counts as 58 mm paper.
    int mm, dots;
  } kCases[] = {{80, 576}, {58, 384}, {0, 576}, {-3, 576}, {57, 384}, {112, 576}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.mm);
    EXPECT_EQ(DotsForPaperWidth(c.mm), c.dots);
  }
  for (int dots : {kDots80mm, kDots58mm}) {
    const MonoBitmap roll = Render("A\n", dots);
    EXPECT_EQ(roll.width, dots);
    EXPECT_EQ(roll.height, 30);  // one line at the default spacing
  }
  // A ticket without content still gives one white row, because a picture of height 0 could not be
  // encoded as PNG.
  const MonoBitmap empty = Render("");
  EXPECT_EQ(empty.width, 576);
  EXPECT_EQ(empty.height, 1);
  EXPECT_EQ(testing::CountInk(empty), 0);
  // The PNG file holds the same roll: white paper, black dots.
  const std::string ticket = Bytes({0x1D, 'B', 1}) + "AB\n" + Bytes({0x1D, 'V', 0});
  const auto png = RenderTicketPNG(ticket, kDots58mm, kBoxes);
  ASSERT_TRUE(png.has_value());
  EXPECT_EQ(testing::DecodePNG(*png), Render(ticket, kDots58mm));
  // Two reversed cells of 12 dots cover columns 0 to 23, so the corner is black and column 383,
  // the last on this roll, stays white. A file with black and white swapped would fail both
  // checks.
  EXPECT_FALSE(testing::DecodePNG(*png).At(383, 0));
  EXPECT_TRUE(testing::DecodePNG(*png).At(0, 0));
  EXPECT_FALSE(RenderTicketPNG("A", 0, kBoxes).has_value());
  EXPECT_FALSE(RenderTicketPNG("A", kMaxDotsWide + 1, kBoxes).has_value());
  // The widths just outside the accepted range must come back as an Invalid error, not as an empty
  // or clamped picture.
  for (const int dots : {-1, 0, kMaxDotsWide + 1}) {
    const auto refused = RenderTicketPNG("A", dots, kBoxes);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, ErrorKind::Invalid) << dots;
  }
}

TEST(PreviewInterpreterTest, TextLayout) {
  // Positions follow from 12-dot characters on 576 dots: centred AB starts at (576 - 24) / 2 =
  // 276, and in a 100-dot area a single A starts at (100 - 12) / 2 = 44. Two-byte arguments are
  // low byte first, so 44, 1 is 44 + 256 = 300, and 0xF4, 0xFF is -12, which puts C on top of B.
  // In GS ! each half of the byte holds a multiplier less one: 0x21 is 3 wide and 2 high.
  const struct Case {
    const char* name;
    std::string bytes;
    // Height of the whole roll, feeds included. A line feeds by the larger of its spacing and its
    // tallest character, so a double-height line takes 48 rows, not 30, and ESC J 5 after a
    // character still takes 24.
    int height;
    std::vector<Cell> cells;
  } kCases[] = {
      {"two characters", "AB\n", 30, {{0, 0}, {12, 0}}},
      {"two lines", "A\nB\n", 60, {{0, 0}, {0, 30}}},
      {"centred", Bytes({0x1B, 'a', 1}) + "AB\n", 30, {{276, 0}, {288, 0}}},
      {"right", Bytes({0x1B, 'a', '2'}) + "AB\n", 30, {{552, 0}, {564, 0}}},
      {"justification ignored inside a line",
       "A" + Bytes({0x1B, 'a', 2}) + "B\n",
       30,
       {{0, 0}, {12, 0}}},
      {"double width and height (GS !)",
       Bytes({0x1D, '!', 0x11}) + "A\n",
       48,
       {{0, 0, 12, 24, 2, 2}}},
      {"ESC ! double height, bottoms aligned",
       "A" + Bytes({0x1B, '!', 0x10}) + "B\n",
       48,
       {{0, 24}, {12, 0, 12, 24, 1, 2}}},
      {"GS ! 3x width 2x height", Bytes({0x1D, '!', 0x21}) + "A\n", 48, {{0, 0, 12, 24, 3, 2}}},
      {"GS ! past 8 times is ignored", Bytes({0x1D, '!', 0x88}) + "A\n", 30, {{0, 0}}},
      {"font B (ESC !)", Bytes({0x1B, '!', 1}) + "AB\n", 30, {{0, 0, 9, 17}, {9, 0, 9, 17}}},
      {"font B (ESC M)", Bytes({0x1B, 'M', '1'}) + "A\n", 30, {{0, 0, 9, 17}}},
      {"right-side spacing", Bytes({0x1B, ' ', 3}) + "AB\n", 30, {{0, 0}, {15, 0}}},
      {"default tab stops", "A\tB\n", 30, {{0, 0}, {96, 0}}},
      {"ESC D tab stops", Bytes({0x1B, 'D', 2, 5, 0}) + "\tA\tB\n", 30, {{24, 0}, {60, 0}}},
      {"absolute position", Bytes({0x1B, '$', 44, 1}) + "A\n", 30, {{300, 0}}},
      {"relative position back",
       "AB" + Bytes({0x1B, '\\', 0xF4, 0xFF}) + "C\n",
       30,
       {{0, 0}, {12, 0}, {12, 0}}},
      {"line spacing", Bytes({0x1B, '3', 40}) + "A\nB\n", 80, {{0, 0}, {0, 40}}},
      {"ESC d feeds lines", "A" + Bytes({0x1B, 'd', 3}), 90, {{0, 0}}},
      {"ESC J feeds dots", "A" + Bytes({0x1B, 'J', 50}), 50, {{0, 0}}},
      {"ESC J never feeds less than the line", "A" + Bytes({0x1B, 'J', 5}), 24, {{0, 0}}},
      {"CR prints nothing", "A\rB\n", 30, {{0, 0}, {12, 0}}},
      {"a pending line prints at the end", "AB", 30, {{0, 0}, {12, 0}}},
      {"ESC @ drops the pending line and the modes",
       Bytes({0x1D, '!', 0x11}) + "X" + Bytes({0x1B, '@'}) + "A\n",
       30,
       {{0, 0}}},
      {"left margin", Bytes({0x1D, 'L', 100, 0}) + "A\n", 30, {{100, 0}}},
      {"print area width centres inside",
       Bytes({0x1D, 'W', 100, 0, 0x1B, 'a', 1}) + "A\n",
       30,
       {{44, 0}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Render(c.bytes), Expected(576, c.height, c.cells));
  }
}

TEST(PreviewInterpreterTest, LongLinesWrap) {
  // 48 characters of 12 dots fill the 576-dot line exactly, so a full line must not wrap early;
  // the 49th starts the second line at row 30.
  const MonoBitmap roll = Render(std::string(49, 'A') + "\n");
  std::vector<Cell> cells;
  cells.reserve(48);
  for (int i = 0; i < 48; ++i) cells.push_back({i * 12, 0});
  cells.push_back({0, 30});
  EXPECT_EQ(roll, Expected(576, 60, cells));
  // 58 mm paper holds 32 Font A characters.
  EXPECT_EQ(Render(std::string(33, 'A'), kDots58mm).height, 60);
}

TEST(PreviewInterpreterTest, EmphasisUnderlineAndReverse) {
  const MonoBitmap plain = Crop(Render("A\n"), 0, 0, 12, 24);
  const MonoBitmap bold = Crop(Render(Bytes({0x1B, 'E', 1}) + "A\n"), 0, 0, 12, 24);
  const MonoBitmap strike = Crop(Render(Bytes({0x1B, 'G', 1}) + "A\n"), 0, 0, 12, 24);
  // Emphasis strikes every dot again one dot to the right.
  for (int y = 0; y < 24; ++y) {
    for (int x = 0; x < 12; ++x) {
      // Column 0 has no dot to its left inside the cell, hence the x > 0 guard before reading x -
      // 1.
      EXPECT_EQ(bold.At(x, y), plain.At(x, y) || (x > 0 && plain.At(x - 1, y))) << x << "," << y;
    }
  }
  // Double strike is drawn the same way as emphasis, so the two must match exactly.
  EXPECT_EQ(strike, bold);
  EXPECT_EQ(Crop(Render(Bytes({0x1B, 'E', 1, 0x1B, 'E', 0}) + "A\n"), 0, 0, 12, 24), plain);

  for (const auto& [bytes, thickness] :
       {std::pair{Bytes({0x1B, '-', 1}), 1}, std::pair{Bytes({0x1B, '-', '2'}), 2},
        std::pair{Bytes({0x1B, '!', 0x80}), 1}}) {
    const MonoBitmap line = Crop(Render(bytes + " \n"), 0, 0, 12, 24);
    SCOPED_TRACE(thickness);
    // A space shows the underline alone, across the whole cell, on the cell's last rows.
    MonoBitmap want(12, 24);
    // A thickness of 2 covers rows 22 and 23, the bottom of the 24-row cell.
    want.Fill(0, 24 - thickness, 12, thickness);
    EXPECT_EQ(line, want);
  }

  const MonoBitmap reverse = Crop(Render(Bytes({0x1D, 'B', 1}) + "A\n"), 0, 0, 12, 24);
  for (int y = 0; y < 24; ++y) {
    // Reverse swaps every dot of the cell, background included, not just the glyph's own dots.
    for (int x = 0; x < 12; ++x) EXPECT_EQ(reverse.At(x, y), !plain.At(x, y));
  }
}

TEST(PreviewInterpreterTest, RasterImagesDotForDot) {
  // 2 bytes x 3 rows: a known pattern, most significant bit on the left.
  const std::string data = Bytes({0x80, 0x01, 0xF0, 0x0F, 0xAA, 0x55});
  // Builds the wanted picture for scales sx and sy with the image's first column at left. In the
  // first row, 0x80 0x01 sets bits 0 and 15, so at double width dots 0 to 1 and 30 to 31 are
  // black.
  auto expected = [&](int sx, int sy, int left) {
    MonoBitmap want(576, 3 * sy);
    for (int r = 0; r < 3; ++r) {
      for (int bit = 0; bit < 16; ++bit) {
        const auto byte =
            static_cast<unsigned char>(data[static_cast<std::size_t>(r) * 2 + bit / 8]);
        if (byte & (0x80 >> (bit % 8))) want.Fill(left + bit * sx, r * sy, sx, sy);
      }
    }
    return want;
  };
  const struct Case {
    const char* name;
    std::string prefix;
    // m is the mode byte as sent; the double height case passes the ASCII digit '2' to show that
    // both forms are accepted.
    int m, sx, sy, left;
  } kCases[] = {
      {"normal", "", 0, 1, 1, 0},
      {"double width", "", 1, 2, 1, 0},
      {"double height", "", '2', 1, 2, 0},
      {"quadruple", "", 3, 2, 2, 0},
      {"centred", Bytes({0x1B, 'a', 1}), 0, 1, 1, (576 - 16) / 2},
      {"right", Bytes({0x1B, 'a', 2}), 0, 1, 1, 576 - 16},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Render(c.prefix + testing::RasterCommand(c.m, 2, 3, data)),
              expected(c.sx, c.sy, c.left));
  }
  // A raster wider than the paper is cut at its edge and costs no more than the paper.
  const MonoBitmap wide = Render(testing::RasterCommand(0, 65535, 1, std::string(65535, '\xFF')));
  EXPECT_EQ(wide.width, 576);
  EXPECT_EQ(testing::CountInk(wide), 576);
}

TEST(PreviewInterpreterTest, BitImageColumns) {
  // Two columns; 8-dot images have one byte per column, 24-dot ones three.
  const struct Case {
    const char* name;
    std::string bytes;
    // sx and sy are the size on paper of one image dot. An 8-dot column is stretched three times,
    // so it is 8 x 3 = 24 rows high, the same as a 24-dot column.
    int sx, sy, rows;
  } kCases[] = {
      {"8-dot single density", Bytes({0x1B, '*', 0, 2, 0, 0x81, 0x7E}), 2, 3, 8},
      {"8-dot double density", Bytes({0x1B, '*', 1, 2, 0, 0x81, 0x7E}), 1, 3, 8},
      {"24-dot single density", Bytes({0x1B, '*', 32, 2, 0, 0x81, 0, 0, 0x7E, 0, 0}), 2, 1, 24},
      {"24-dot double density", Bytes({0x1B, '*', 33, 2, 0, 0x81, 0, 0, 0x7E, 0, 0}), 1, 1, 24},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    MonoBitmap want(576, 24);
    for (int r = 0; r < 8; ++r) {
      // In the first column 0x81 sets the top and bottom of eight dots; in the second 0x7E sets
      // the six between. The 24-dot cases carry zeros in their other two bytes, so rows 8 to 23
      // stay white.
      const bool first = r == 0 || r == 7, second = !first;
      if (first) want.Fill(0, r * c.sy, c.sx, c.sy);
      if (second) want.Fill(c.sx, r * c.sy, c.sx, c.sy);
    }
    // With the spacing at 24 dots the strips of a picture abut.
    EXPECT_EQ(Render(Bytes({0x1B, '3', 24}) + c.bytes + "\n"), want);
  }
}

TEST(PreviewInterpreterTest, CutsAreDashedLinesAcrossThePaper) {
  for (const std::string& cut : {Bytes({0x1D, 'V', 66, 0}), Bytes({0x1D, 'V', 0}),
                                 Bytes({0x1D, 'V', '1'}), Bytes({0x1B, 'i'}), Bytes({0x1B, 'm'})}) {
    SCOPED_TRACE(testing::CountInk(Render(cut)));
    for (int dots : {kDots80mm, kDots58mm}) {
      // The pending text is printed (as by a line feed) before the cut.
      const MonoBitmap roll = Render("A" + cut, dots);
      // 30 rows for the text line, then 8 of space, 2 of dashes and 8 of space.
      ASSERT_EQ(roll.height, 30 + 8 + 2 + 8);
      EXPECT_EQ(Crop(roll, 0, 0, 12, 24), Expected(12, 24, {{0, 0}}));
      for (int y = 30; y < roll.height; ++y) {
        for (int x = 0; x < dots; ++x) {
          // The dashes lie on rows 38 and 39, and each 16-dot period is 8 black dots and then 8
          // white ones, starting at the paper's left edge.
          const bool dash = (y == 38 || y == 39) && x % 16 < 8;
          ASSERT_EQ(roll.At(x, y), dash) << x << "," << y;
        }
      }
    }
  }
  // GS V 66 n feeds n dots first.
  EXPECT_EQ(Render(Bytes({0x1D, 'V', 66, 40})).height, 40 + 18);
}

// Skipped data is filled with the letter B where possible, so a command length that is off by even
// one byte tends to print a box and break the comparison. GS ( L with 4, 0 must skip exactly 4
// bytes, and ESC & must skip 2 x 3 and then 1 x 3 bytes after the two width bytes. A command cut
// off by the end of the data must leave the line printed before it unchanged and print nothing
// itself.
TEST(PreviewInterpreterTest, UnknownAndCutOffCommands) {
  const std::string a_line = "A\n";
  const MonoBitmap just_a = Render(a_line);
  const struct Case {
    const char* name;
    std::string bytes;
  } kCases[] = {
      {"unknown ESC command", Bytes({0x1B, 0x01}) + a_line},
      {"unknown GS command", Bytes({0x1D, 0xFE}) + a_line},
      {"control bytes", Bytes({0x00, 0x07, 0x7F, 0x18}) + a_line},
      {"GS ( L data is skipped", Bytes({0x1D, '(', 'L', 4, 0, 'B', 'B', 'B', 'B'}) + a_line},
      {"GS 8 L data is skipped", Bytes({0x1D, '8', 'L', 2, 0, 0, 0, 'B', 'B'}) + a_line},
      {"ESC & characters are skipped",
       Bytes({0x1B, '&', 3, 'B', 'C', 2, 'B', 'B', 'B', 'B', 'B', 'B', 1, 'B', 'B', 'B'}) + a_line},
      {"FS q images are skipped", Bytes({0x1C, 'q', 1, 1, 0, 1, 0}) + std::string(8, 'B') + a_line},
      {"GS * image is skipped", Bytes({0x1D, '*', 1, 1}) + std::string(8, 'B') + a_line},
      {"drawer pulse", Bytes({0x1B, 'p', 0, 'B', 'B'}) + a_line},
      {"status requests", Bytes({0x10, 0x04, 1, 0x10, 0x14, 1, 0, 1}) + a_line},
      {"a lone DLE", Bytes({0x10}) + a_line},
      {"cut off raster", a_line + testing::RasterCommand(0, 100, 100, "BBBB")},
      {"cut off QR store", a_line + Bytes({0x1D, '(', 'k', 200, 0, 49, 80, 48, 'B'})},
      {"cut off barcode", a_line + Bytes({0x1D, 'k', 4, 'B', 'B'})},
      {"lone ESC at the end", a_line + Bytes({0x1B})},
      {"cut off ESC D", a_line + Bytes({0x1B, 'D', 1, 2})},
      {"empty QR print", Bytes({0x1D, '(', 'k', 3, 0, 49, 81, 48}) + a_line},
      {"other symbol (PDF417)", Bytes({0x1D, '(', 'k', 3, 0, 48, 81, 48}) + a_line},
      {"invalid barcode data", Bytes({0x1D, 'k', 67, 3, 'x', 'y', 'z'}) + a_line},
      {"CODE128 without a code set", Bytes({0x1D, 'k', 73, 2, '1', '2'}) + a_line},
      {"unknown barcode system (form B)", Bytes({0x1D, 'k', 78, 2, 'B', 'B'}) + a_line},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Render(c.bytes), just_a);
  }
}

TEST(PreviewInterpreterTest, LongRollsStopAtTheCap) {
  // 40 line feeds of 255 x 30 dots each would be 306,000 dots.
  std::string feeds;
  // The first feed alone is 255 x 30 = 7,650 dots, so the 1000-row cap is reached before any A is
  // printed and the later rounds must add nothing.
  for (int i = 0; i < 40; ++i) feeds += Bytes({0x1B, 'd', 255}) + "A";
  const MonoBitmap roll = Interpret(feeds, 576, 1000, kBoxes);
  // The cut mark is added below the cap: 8 white rows and 2 of dashes, which puts the dashes on
  // rows 1008 and 1009.
  ASSERT_EQ(roll.height, 1000 + 10);
  for (int x = 0; x < 576; ++x) EXPECT_EQ(roll.At(x, 1008), x % 16 < 8);
  const MonoBitmap full = RenderTicket(feeds, 576, kBoxes);
  EXPECT_EQ(full.height, kMaxTicketHeight + 10);

  // A tall raster is cut at the cap too, and marked.
  const MonoBitmap raster =
      Interpret(testing::RasterCommand(3, 1, 4000, std::string(4000, '\xFF')), 576, 1000, kBoxes);
  EXPECT_EQ(raster.height, 1010);
  EXPECT_TRUE(raster.At(0, 999));
}

}  // namespace
}  // namespace tarnwick::ticket_preview
