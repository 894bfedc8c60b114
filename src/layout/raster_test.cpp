#include "layout/raster.h"

#include <gtest/gtest.h>

namespace tarnwick::layout {
namespace {

// Every character a solid block half the font size wide and as tall as the line box.
class BlockFaces final : public TextFaces {
 public:
  std::int64_t MeasureWidth(std::string_view text, const FontSpec& font) const override {
    return static_cast<std::int64_t>(text.size()) * (font.height_px / 2);
  }
  std::vector<GlyphDots> Glyphs(std::string_view text, const FontSpec& font) const override {
    const int w = static_cast<int>(font.height_px / 2), h = static_cast<int>(font.height_px);
    auto block = std::make_shared<images::MonoBitmap>(w, h);
    block->Fill(0, 0, w, h);
    std::vector<GlyphDots> out;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] != ' ') out.push_back({block, static_cast<std::int64_t>(i) * w, 0});
    }
    return out;
  }
};

DrawCmd Cmd(DrawCmdKind kind, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h) {
  DrawCmd c;
  c.kind = kind;
  c.x = x;
  c.y = y;
  c.w = w;
  c.h = h;
  return c;
}

int Ink(const images::MonoBitmap& p, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += p.At(x, y) ? 1 : 0;
  return n;
}

TEST(PageRaster, CommandsOnWholeDots) {
  const BlockFaces faces;
  Page page;
  page.commands.push_back(Cmd(DrawCmdKind::FillRect, 10, 10, 100, 20));  // a band
  DrawCmd white = Cmd(DrawCmdKind::Text, 12, 10, 16, 16);                // "ab" inverted on it
  white.text = "ab";
  white.font.height_px = 16;
  white.invert = true;
  page.commands.push_back(white);
  DrawCmd rule = Cmd(DrawCmdKind::Line, 0, 40, 0, 0);
  rule.x2 = 28;
  rule.thickness = 2;
  rule.dashed = true;
  page.commands.push_back(rule);
  DrawCmd frame = Cmd(DrawCmdKind::StrokeRect, 0, 50, 10, 10);
  frame.thickness = 2;
  page.commands.push_back(frame);
  DrawCmd underlined = Cmd(DrawCmdKind::Text, 40, 60, 8, 16);
  underlined.text = " ";
  underlined.font = {.height_px = 16, .underline = true};
  page.commands.push_back(underlined);

  const images::MonoBitmap p = DrawPage(page, 120, 80, faces);
  EXPECT_EQ(Ink(p, 10, 10, 110, 30), 100 * 20 - 16 * 16);  // the letters cleared out of the band
  EXPECT_EQ(Ink(p, 12, 10, 28, 26), 0);
  // Dashes of 8 dots every 14, two rows thick: 0-7, 14-21, 28 is the end.
  EXPECT_EQ(Ink(p, 0, 40, 28, 42), 2 * 16);
  EXPECT_TRUE(p.At(7, 41) && !p.At(8, 40) && p.At(14, 40) && !p.At(22, 40));
  EXPECT_EQ(Ink(p, 0, 50, 10, 60), 100 - 36);  // a 2-dot outline
  // The underline of a blank run: one row, 15 dots below the line's top (0.96 of the size).
  EXPECT_EQ(Ink(p, 40, 60, 48, 80), 8);
  EXPECT_TRUE(p.At(40, 75));
}

TEST(PageRaster, PicturesKeepBlackAndWhiteAndDitherGrey) {
  const BlockFaces faces;
  auto picture = std::make_shared<images::GreyBitmap>(3, 1);
  picture->dots = {0, 128, 255};  // black, mid grey, white columns
  Page page;
  DrawCmd cmd = Cmd(DrawCmdKind::Bitmap, 0, 0, 48, 16);
  cmd.bitmap = picture;
  page.commands.push_back(cmd);
  const images::MonoBitmap p = DrawPage(page, 48, 16, faces);
  EXPECT_EQ(Ink(p, 0, 0, 16, 16), 256);
  EXPECT_EQ(Ink(p, 16, 0, 32, 16), 128);  // half the dots for half grey
  EXPECT_EQ(Ink(p, 32, 0, 48, 16), 0);
}

TEST(PageRaster, BandsJoinToTheWholePage) {
  const BlockFaces faces;
  Page page;
  for (int i = 0; i < 40; ++i) {
    DrawCmd text = Cmd(DrawCmdKind::Text, 4, 7 + 24 * i, 0, 20);
    text.text = "line " + std::to_string(i);
    text.font.height_px = 20;
    page.commands.push_back(text);
  }
  page.commands.push_back(Cmd(DrawCmdKind::FillRect, 0, 250, 3, 500));  // across many bands
  const int height = static_cast<int>(PageBottom(page));
  EXPECT_GE(height, 7 + 24 * 39 + 20);
  const images::MonoBitmap whole = DrawPage(page, 200, height, faces);
  PageRaster raster(page, 200, faces);
  images::MonoBitmap joined(200, height);
  for (int top = 0; top < height; top += 100) {
    const images::MonoBitmap band = raster.Rows(top, std::min(100, height - top));
    std::copy(band.dots.begin(), band.dots.end(), joined.dots.begin() + std::ptrdiff_t{top} * 200);
  }
  EXPECT_TRUE(joined == whole);
}

}  // namespace
}  // namespace tarnwick::layout
