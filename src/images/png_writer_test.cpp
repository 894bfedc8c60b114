/*
 * Encodes one-bit pictures as PNG and decodes them with the test helper, so row packing, bit depth
 * and polarity are checked together, while an empty picture must give an Invalid error.
 */
#include "images/png_writer.h"

#include <gtest/gtest.h>

#include "images/png_testing.h"

namespace tarnwick::images {
namespace {

TEST(MonoPNG, OneBitGreyRoundTrip) {
  // Widths that end inside a byte and on its edge.
  for (int width : {1, 7, 8, 9, 576, 383}) {
    SCOPED_TRACE(width);
    MonoBitmap b(width, 5);
    for (int y = 0; y < 5; ++y) {
      for (int x = 0; x < width; ++x) {
        // The pattern moves with y as well, so swapped rows show up: row 0 sets x = 0, 3 and 5,
        // row 1 sets 1, 3 and 6.
        if ((x * 3 + y * 5) % 7 < 3) b.Set(x, y);
      }
    }
    const auto png = EncodeMonoPNG(b);
    ASSERT_TRUE(png.has_value()) << png.error().message;
    ASSERT_TRUE(png->starts_with("\x89PNG\r\n\x1a\n"));
    int depth = 0, colour = -1;
    EXPECT_EQ(testing::DecodePNG(*png, &depth, &colour), b);
    EXPECT_EQ(depth, 1);
    EXPECT_EQ(colour, 0);  // greyscale: 0 is black, 1 white
  }
  MonoBitmap white(576, 2);
  const auto png = EncodeMonoPNG(white);
  ASSERT_TRUE(png.has_value());
  EXPECT_EQ(testing::CountInk(testing::DecodePNG(*png)), 0);
}

TEST(MonoPNG, EmptyPictureFails) {
  const auto png = EncodeMonoPNG(MonoBitmap{});
  ASSERT_FALSE(png.has_value());
  EXPECT_EQ(png.error().message, "PNG encoding failed: empty picture");
  EXPECT_EQ(png.error().kind, ErrorKind::Invalid);
}

}  // namespace
}  // namespace tarnwick::images
