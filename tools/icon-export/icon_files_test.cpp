/*
 * Checks the encoders' output byte by byte against layouts worked out by hand. Little and Big32
 * read integers back without the encoders' own append functions, so a mistake in byte order cannot
 * cancel itself out. The layout tests assert the total size first and stop there if it is wrong,
 * since the fixed positions read afterwards mean nothing in a file of another length.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "icns.h"
#include "ico.h"

namespace tarnwick::tools {
namespace {

// Starts at the highest byte, so 46 00 00 00 in hex reads as 70. at() throws past the end, which
// fails the test instead of reading stray memory.
std::uint32_t Little(const std::string& bytes, std::size_t at, int width) {
  std::uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = value << 8 | std::uint8_t(bytes.at(at + i));
  return value;
}

std::uint32_t Big32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value = value << 8 | std::uint8_t(bytes.at(at + i));
  return value;
}

TEST(EncodeIco, DirectoryPointsAtEachImage) {
  // 256 covers the size stored as 0. The empty third image does not move the offset, so the last
  // two entries both point at 87.
  const IcoImage images[] = {{16, "bitmap-16"}, {256, "\x89PNG-256"}, {48, ""}, {24, "b24"}};
  const std::string ico = EncodeIco(images);
  ASSERT_EQ(ico.size(), 6 + 4 * 16 + 9 + 8 + 0 + 3);
  EXPECT_EQ(Little(ico, 0, 2), 0u);
  EXPECT_EQ(Little(ico, 2, 2), 1u) << "type 1 is an icon";
  EXPECT_EQ(Little(ico, 4, 2), 4u);
  // Tracks where each image should start: 70, 79, 87 and 87.
  std::uint32_t next = 6 + 4 * 16;
  for (std::size_t i = 0; i < std::size(images); ++i) {
    SCOPED_TRACE(images[i].size);
    const std::size_t entry = 6 + 16 * i;
    const std::uint32_t side = images[i].size == 256 ? 0 : std::uint32_t(images[i].size);
    EXPECT_EQ(Little(ico, entry, 1), side);
    EXPECT_EQ(Little(ico, entry + 1, 1), side);
    EXPECT_EQ(Little(ico, entry + 2, 2), 0u) << "no palette, reserved zero";
    EXPECT_EQ(Little(ico, entry + 4, 2), 1u) << "planes";
    EXPECT_EQ(Little(ico, entry + 6, 2), 32u) << "bits per pixel";
    EXPECT_EQ(Little(ico, entry + 8, 4), images[i].data.size());
    EXPECT_EQ(Little(ico, entry + 12, 4), next);
    EXPECT_EQ(ico.substr(next, images[i].data.size()), images[i].data);
    next += std::uint32_t(images[i].data.size());
  }
}

TEST(IcoBitmap, BottomUpBgraAndTransparencyMask) {
  // Top row: red opaque, transparent; bottom row: half-transparent green, blue opaque.
  const std::vector<std::uint8_t> rgba = {
      255, 0,   0, 255, 9, 9, 9,   0,    // top
      0,   255, 0, 128, 0, 0, 255, 255,  // bottom
  };
  const std::string bmp = IcoBitmap(rgba, 2);
  // The header, four pixels of 4 bytes and two mask rows of 4 bytes: 64 in all.
  ASSERT_EQ(bmp.size(), 40u + 16 + 2 * 4);
  EXPECT_EQ(Little(bmp, 0, 4), 40u) << "BITMAPINFOHEADER";
  EXPECT_EQ(Little(bmp, 4, 4), 2u);
  EXPECT_EQ(Little(bmp, 8, 4), 4u) << "height counts the mask's rows too";
  EXPECT_EQ(Little(bmp, 12, 2), 1u);
  EXPECT_EQ(Little(bmp, 14, 2), 32u);
  EXPECT_EQ(Little(bmp, 16, 4), 0u) << "uncompressed";
  EXPECT_EQ(Little(bmp, 20, 4), 16u + 8);
  EXPECT_EQ(bmp.substr(24, 16), std::string(16, '\0'));
  // The explicit length is needed because the literal contains zero bytes; without it the string
  // would end at the first of them.
  EXPECT_EQ(bmp.substr(40, 16), std::string("\x00\xff\x00\x80\xff\x00\x00\xff"
                                            "\x00\x00\xff\xff\x09\x09\x09\x00",
                                            16))
      << "bottom row first, each pixel blue, green, red, alpha";
  // The first mask row belongs to the bottom row and is clear; in the second, pixel 1 of the top
  // row gives 0x80 >> 1 = 0x40.
  EXPECT_EQ(bmp.substr(56), std::string("\x00\x00\x00\x00\x40\x00\x00\x00", 8))
      << "only the fully transparent pixel is masked, rows padded to 4 bytes";
}

TEST(IcoBitmap, MaskRowsPadToWholeWords) {
  // The sizes lie on both sides of a word's edge: 32 bits fill one word, 33 need a second.
  struct Case {
    int size;
    std::size_t mask_stride;
  } const cases[] = {{1, 4}, {16, 4}, {32, 4}, {33, 8}, {48, 8}, {64, 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    const std::vector<std::uint8_t> clear(std::size_t(c.size) * c.size * 4, 0);
    const std::string bmp = IcoBitmap(clear, c.size);
    const std::size_t pixels = std::size_t(c.size) * c.size * 4;
    ASSERT_EQ(bmp.size(), 40 + pixels + c.mask_stride * c.size);
    EXPECT_EQ(Little(bmp, 20, 4), pixels + c.mask_stride * c.size);
    // Every pixel is transparent: each row's first `size` bits are set, its padding is not.
    const std::string row = bmp.substr(40 + pixels, c.mask_stride);
    // Runs over the padding bits as well: for size 33, bits 33 to 63 must be clear.
    for (int x = 0; x < int(c.mask_stride) * 8; ++x) {
      EXPECT_EQ((std::uint8_t(row[x / 8]) >> (7 - x % 8) & 1) == 1, x < c.size) << "bit " << x;
    }
  }
}

TEST(EncodeIcns, LengthsAreBigEndianAndCountHeaders) {
  const IcnsImage images[] = {{"icp4", "sixteen"}, {"ic07", "x"}};
  const std::string icns = EncodeIcns(images);
  // The file header, then 8 + 7 bytes for the first image and 8 + 1 for the second: 32.
  ASSERT_EQ(icns.size(), 8u + 8 + 7 + 8 + 1);
  EXPECT_EQ(icns.substr(0, 4), "icns");
  EXPECT_EQ(Big32(icns, 4), icns.size());
  EXPECT_EQ(icns.substr(8, 4), "icp4");
  EXPECT_EQ(Big32(icns, 12), 15u);
  EXPECT_EQ(icns.substr(16, 7), "sixteen");
  EXPECT_EQ(icns.substr(23, 4), "ic07");
  EXPECT_EQ(Big32(icns, 27), 9u);
  EXPECT_EQ(icns.substr(31), "x");
}

}  // namespace
}  // namespace tarnwick::tools
