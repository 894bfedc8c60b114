/*
 * Checks the icon from the finished file down to its arithmetic. PNG output is decoded with libpng
 * and compared with the rendered buffer, with known pixels and with alpha recomputed from the same
 * sample grid. The remaining tests call the shape tests, colour functions and SampleLogoPixel
 * directly, with points chosen close to the edges where a result flips.
 */
#include "desktop/icon.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstring>

#include "desktop/icon_shapes.h"

namespace tarnwick::desktop {
namespace {

struct Decoded {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
  RGBA At(std::uint32_t x, std::uint32_t y) const {
    // No range check: x and y must lie inside the image. At width 64, pixel (32, 30) starts at
    // byte (30 · 64 + 32) · 4 = 7808.
    const std::size_t i = (std::size_t{y} * width + x) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
  }
};

// Reads the PNG back with libpng's simplified API, as 8-bit RGBA.
Decoded Decode(const std::string& png) {
  png_image image;
  // libpng's simplified API requires a zeroed structure with its version set before the first
  // call.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return {};
  // Has to be set between the two read calls: the first fills in the file's own format, and this
  // replaces it with the one to convert to. PNG_IMAGE_SIZE depends on it as well.
  image.format = PNG_FORMAT_RGBA;
  Decoded d{image.width, image.height, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
  // A row stride of 0 means tightly packed rows. A failure returns an empty Decoded, whose zero
  // width then fails the callers' size checks.
  if (!png_image_finish_read(&image, nullptr, d.rgba.data(), 0, nullptr)) return {};
  return d;
}

// 15 and 16 sit on either side of the minimum: 15 is replaced by 32, while 16 is kept.
TEST(RenderIconPNG, SizesAndDeterminism) {
  struct Case {
    int size;
    std::uint32_t side;
  } const cases[] = {{-5, 32}, {0, 32}, {8, 32}, {15, 32}, {16, 16}, {64, 64}, {100, 100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    const std::string png = RenderIconPNG(c.size);
    ASSERT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    const Decoded d = Decode(png);
    EXPECT_EQ(d.width, c.side);
    EXPECT_EQ(d.height, c.side);
    EXPECT_EQ(d.rgba, RenderIconRgba(c.size)) << "PNG must carry the rendered pixels losslessly";
    EXPECT_EQ(RenderIconPNG(c.size), png) << "same size, same bytes";
  }
}

// At size 64 a pixel covers exactly one design unit. In each listed pixel all 16 samples fall on
// the same colour, so the average equals the palette value.
TEST(RenderIconPNG, KnownPixelsAt64) {
  const Decoded d = Decode(RenderIconPNG(64));
  ASSERT_EQ(d.width, 64u);
  struct Case {
    const char* name;
    std::uint32_t x, y;
    RGBA want;
  } const cases[] = {
      {"top-left corner", 0, 0, {0, 0, 0, 0}},
      {"top-right corner", 63, 0, {0, 0, 0, 0}},
      {"bottom-left corner", 0, 63, {0, 0, 0, 0}},
      {"bottom-right corner", 63, 63, {0, 0, 0, 0}},
      {"paper slot above the paper", 32, 30, {30, 41, 59, 255}},
      {"green light", 45, 26, {16, 185, 129, 255}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RGBA got = d.At(c.x, c.y);
    EXPECT_EQ(got, c.want) << int(got.r) << "," << int(got.g) << "," << int(got.b) << ","
                           << int(got.a);
  }
}

// Edge pixels of the rounded square: alpha follows the share of samples inside it.
TEST(RenderIconPNG, EdgeCoverageGivesAlpha) {
  constexpr int kSize = 64;
  const Decoded d = Decode(RenderIconPNG(kSize));
  bool saw_three = false;
  for (std::uint32_t y = 0; y < kSize; ++y) {
    for (std::uint32_t x = 0; x < kSize; ++x) {
      int inside = 0;
      // Repeats the sample positions of RenderIconRgba at scale 1: offsets 0.125, 0.375, 0.625 and
      // 0.875 on both axes.
      for (int k = 0; k < 4; ++k)
        for (int l = 0; l < 4; ++l)
          inside += InRoundedRect(x + (l + 0.5) * 0.25, y + (k + 0.5) * 0.25, 2, 2, 60, 60, 16);
      SCOPED_TRACE(testing::Message() << "pixel " << x << "," << y << " samples " << inside);
      EXPECT_EQ(d.At(x, y).a, ClampByte(inside * 255.0 / 16));
      // A single sample inside is a coverage of 0.0625, well above the renderer's cut-off, so it
      // still gives alpha 16.
      if (inside == 3) {
        saw_three = true;
        // 3 · 255 / 16 = 47.8, rounded to 48. The flag makes sure that the loop met such a pixel
        // at all.
        EXPECT_EQ(d.At(x, y).a, 48);
      }
    }
  }
  EXPECT_TRUE(saw_three);
}

// The points at x = 2 and x = 62 pin down that edges are included. (57.3, 57.3) mirrors (6.7, 6.7)
// in the opposite corner, so it covers the other choice of corner centre.
TEST(IconShapes, RoundedRect) {
  struct Case {
    double x, y;
    bool in;
  } const cases[] = {
      {2, 33, true}, {1.9, 33, false}, {62, 33, true},   {62.1, 33, false},
      {33, 2, true}, {2, 2, false},    {6.7, 6.7, true}, {6.6, 6.6, false},
      {18, 2, true}, {32, 32, true},   {61, 61, false},  {57.3, 57.3, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    EXPECT_EQ(InRoundedRect(c.x, c.y, 2, 2, 60, 60, 16), c.in);
  }
}

TEST(IconShapes, Arc) {
  // Outer arc: centre (32, 26), radius 14.2, half-thickness 1.35, from -2.18 to -0.96 rad.
  struct Case {
    const char* name;
    double x, y;
    bool on;
  } const cases[] = {
      {"top of the arc", 32, 26 - 14.2, true},
      {"just inside the stroke", 32, 26 - 14.2 + 1.3, true},
      {"just outside the stroke", 32, 26 - 14.2 - 1.4, false},
      {"below the centre (angle clamped, far away)", 32, 40.2, false},
      {"centre", 32, 26, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(InRoundedArc(c.x, c.y, 32, 26, 14.2, 1.35, -2.18, -0.96), c.on);
  }
  // Round end: a point just beyond the end angle, within the half-thickness of the end point.
  const double ex = 32 + 14.2 * std::cos(-0.96), ey = 26 + 14.2 * std::sin(-0.96);
  // The offset (0.5, 0.9) is 1.03 long, within 1.35; (1.0, 1.2) is 1.56 long. Both points are
  // still inside the ring, so the round end alone decides.
  EXPECT_TRUE(InRoundedArc(ex + 0.5, ey + 0.9, 32, 26, 14.2, 1.35, -2.18, -0.96));
  EXPECT_FALSE(InRoundedArc(ex + 1.0, ey + 1.2, 32, 26, 14.2, 1.35, -2.18, -0.96));
}

TEST(IconShapes, ColourArithmetic) {
  struct ByteCase {
    double in;
    std::uint8_t want;
  } const bytes[] = {{-1, 0},      {0, 0},        {0.49, 0},    {0.5, 1},   {1.5, 2},
                     {127.5, 128}, {254.49, 254}, {254.5, 255}, {255, 255}, {1e9, 255}};
  for (const auto& c : bytes) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(ClampByte(c.in), c.want);
  }
  EXPECT_EQ(Clamp01(-0.5), 0);
  EXPECT_EQ(Clamp01(0.25), 0.25);
  EXPECT_EQ(Clamp01(3), 1);

  const RGBA a{0, 100, 200, 0}, b{255, 200, 100, 255}, c{10, 20, 30, 255};
  EXPECT_EQ(LerpColor(a, b, 0), a);
  EXPECT_EQ(LerpColor(a, b, 1), b);
  // Red and alpha land on 127.5 and round up to 128.
  EXPECT_EQ(LerpColor(a, b, 0.5), (RGBA{128, 150, 150, 128}));
  EXPECT_EQ(LerpColor3(a, b, c, 0), a);
  EXPECT_EQ(LerpColor3(a, b, c, 0.42), b);
  EXPECT_EQ(LerpColor3(a, b, c, 1), c);
  EXPECT_EQ(LerpColor3(a, b, c, 0.21), LerpColor(a, b, 0.5));
  // Alpha 51 is a share of 0.2, so white over black gives 51, and the base's alpha of 77 stays.
  EXPECT_EQ(BlendOver(RGBA{0, 0, 0, 77}, RGBA{255, 255, 255, 255}, 51), (RGBA{51, 51, 51, 77}));
}

// "paper top is white" also lies on the printer's slot, so it shows that the sheet is drawn over
// the printer.
TEST(IconShapes, DesignPoints) {
  struct Case {
    const char* name;
    double x, y;
    RGBA want;
  } const cases[] = {
      {"outside the square", 1, 1, {0, 0, 0, 0}},
      {"light centre", 45.5, 26.2, {16, 185, 129, 255}},
      {"printer body", 14, 25, {255, 255, 255, 255}},
      {"paper line 1", 30, 37, {37, 99, 235, 255}},
      {"paper line 2", 28, 42.5, {96, 165, 250, 255}},
      {"paper dot", 38.3, 42.5, {16, 185, 129, 255}},
      {"paper top is white", 22, 31.5, {255, 255, 255, 255}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SampleLogoPixel(c.x, c.y), c.want);
  }
  // The wavy edge: at x = 21.5 the edge is at 50 + 1.1·sin(π/2) = 51.1.
  EXPECT_EQ(SampleLogoPixel(21.5, 51.0),
            LerpColor({255, 255, 255, 255}, {219, 234, 254, 255}, 0.975));
  // 51.2 is below the edge, so the background shows. The paper colour would have blue 254 at this
  // height.
  EXPECT_NE(SampleLogoPixel(21.5, 51.2).b, 254);
}

}  // namespace
}  // namespace tarnwick::desktop
