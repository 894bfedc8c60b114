/*
 * Checks grey conversion and decoding end to end: encoders build small files in memory,
 * DecodeImageToGrey reads them, and the dots or the error text are compared. The good files cover
 * the variants of each format. The bad ones are either valid files with a few bytes patched or
 * files assembled by hand, so that a header can declare sizes or scans that its data does not
 * back. The helpers write raw format bytes, and their fixed offsets depend on the layout the
 * encoders produce.
 */
#include "images/image_decode.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "images/image_testing.h"

namespace tarnwick::images {
namespace {

using testing::EncodeGif;
using testing::EncodeJpeg;
using testing::EncodePng;
using testing::RGBA8;

constexpr RGBA8 kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255},
    kWhite{255, 255, 255, 255}, kBlack{0, 0, 0, 255};

// Rows follow one another without padding, so an x past the width would read from the next row;
// at() throws only when the index leaves the whole buffer.
std::uint8_t GreyAt(const GreyBitmap& b, int x, int y) {
  return b.dots.at(static_cast<std::size_t>(y) * b.width + x);
}

TEST(ImageToGrey, GreyWeightsAndBlendTowardWhite) {
  struct Case {
    const char* name;
    RGBA8 pixel;
    std::uint8_t grey;
  };
  const Case kCases[] = {
      {"red", kRed, 76},
      {"green", kGreen, 149},
      {"blue", kBlue, 29},
      {"white", kWhite, 255},
      {"black", kBlack, 0},
      {"fully transparent", {12, 34, 56, 0}, 255},
      {"half-transparent black", {0, 0, 0, 128}, 127},
      {"half-transparent white", {255, 255, 255, 128}, 191},
  };
  std::vector<RGBA8> row;
  // The cases become the pixels of a single row, which makes the case index the x coordinate in
  // the checks below.
  for (const auto& c : kCases) row.push_back(c.pixel);
  // Both depths must give the same greys: an 8-bit value v widens to v x 257, and the conversion's
  // shift by 8 brings back v.
  for (int depth : {8, 16}) {
    const auto bmp = DecodeImageToGrey(
        EncodePng(static_cast<int>(row.size()), 1, row, {.interlaced = false, .depth = depth}));
    ASSERT_TRUE(bmp) << bmp.error().message;
    for (std::size_t i = 0; i < std::size(kCases); ++i) {
      SCOPED_TRACE(std::string(kCases[i].name) + " depth " + std::to_string(depth));
      EXPECT_EQ(GreyAt(*bmp, static_cast<int>(i), 0), kCases[i].grey);
    }
  }
}

TEST(ImageToGrey, OneByteADotRowsTopDown) {
  for (int width : {1, 4, 5, 100}) {
    SCOPED_TRACE(width);
    // Top row white, bottom row black.
    std::vector<RGBA8> px(static_cast<std::size_t>(width), kWhite);
    // resize keeps the white row already there and appends only black pixels, which form the
    // second row.
    px.resize(static_cast<std::size_t>(width) * 2, kBlack);
    const auto bmp = DecodeImageToGrey(EncodePng(width, 2, px));
    ASSERT_TRUE(bmp) << bmp.error().message;
    EXPECT_EQ(bmp->width, width);
    EXPECT_EQ(bmp->height, 2);
    // This must hold before dots is indexed below, and it also proves that no row is padded: width
    // 5 gives 10 bytes, not 16.
    ASSERT_EQ(bmp->dots.size(), static_cast<std::size_t>(width) * 2);
    EXPECT_EQ(bmp->dots[0], 255) << "the top (white) row comes first";
    EXPECT_EQ(bmp->dots[static_cast<std::size_t>(width)], 0);
  }
  // A default picture has zero sides and no samples, so the conversion returns early with the
  // default bitmap.
  EXPECT_EQ(ImageToGrey(Picture{}), GreyBitmap{});
}

// A 16 x 16 picture: left half black, right half white, red top-left corner pixel.
std::vector<RGBA8> Halves() {
  std::vector<RGBA8> px;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) px.push_back(x < 8 ? kBlack : kWhite);
  }
  return px;
}

TEST(DecodeImageToGrey, ReadsEachFormatAndVariant) {
  const std::vector<GifColorType> palette = {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}};
  std::vector<std::uint8_t> gif_halves;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) gif_halves.push_back(x < 8 ? 0 : 1);
  }
  // An all-white second frame would fail the check of the black half if the decoder took it in
  // place of the first.
  std::vector<std::uint8_t> gif_white(16uz * 16, 1);
  struct Case {
    const char* name;
    std::string data;
  };
  const Case kCases[] = {
      {"png", EncodePng(16, 16, Halves())},
      {"png interlaced", EncodePng(16, 16, Halves(), {.interlaced = true, .depth = 8})},
      {"png 16-bit", EncodePng(16, 16, Halves(), {.interlaced = false, .depth = 16})},
      {"jpeg", EncodeJpeg(16, 16, Halves())},
      {"jpeg progressive", EncodeJpeg(16, 16, Halves(), true)},
      {"gif", EncodeGif(palette, {{16, 16, gif_halves}})},
      {"gif interlaced", EncodeGif(palette, {{16, 16, gif_halves}}, -1, true)},
      // Only the first frame of an animation is decoded.
      {"gif animated", EncodeGif(palette, {{16, 16, gif_halves}, {16, 16, gif_white}})},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto bmp = DecodeImageToGrey(c.data);
    ASSERT_TRUE(bmp) << bmp.error().message;
    EXPECT_EQ(bmp->width, 16);
    EXPECT_EQ(bmp->height, 16);
    // Columns 2 and 13 lie well inside the black and white halves, away from the edge at x = 8.
    // The tolerance is the same on both sides: 12 above black and 255 - 12 = 243.
    for (int y = 0; y < 16; ++y) {
      // JPEG is lossy: allow a little ringing near the edge.
      EXPECT_LE(GreyAt(*bmp, 2, y), 12) << y;
      EXPECT_GE(GreyAt(*bmp, 13, y), 243) << y;
    }
  }
}

TEST(DecodeImageToGrey, GifTransparentIndexIsWhite) {
  const std::vector<GifColorType> palette = {{0, 0, 0}, {255, 0, 0}};
  // The last argument makes palette index 0 transparent. That entry is black, so a decoder that
  // ignored transparency would give 0 for the first dot instead of 255.
  const auto bmp = DecodeImageToGrey(EncodeGif(palette, {{2, 1, {0, 1}}}, 0));
  ASSERT_TRUE(bmp) << bmp.error().message;
  EXPECT_EQ(GreyAt(*bmp, 0, 0), 255);
  EXPECT_EQ(GreyAt(*bmp, 1, 0), 76);
}

// --- hostile input ---------------------------------------------------------------------------

void PutBE32(std::string& s, std::uint32_t v) {
  // Most significant byte first, as PNG stores its integers: 2049 becomes 00 00 08 01.
  for (int shift = 24; shift >= 0; shift -= 8) s.push_back(static_cast<char>(v >> shift));
}

std::string PngChunk(std::string_view type, std::string_view data) {
  std::string chunk;
  // The length counts the data alone, while the checksum below covers the type and the data
  // together.
  PutBE32(chunk, static_cast<std::uint32_t>(data.size()));
  std::string body = std::string(type) + std::string(data);
  chunk += body;
  PutBE32(chunk, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                                  static_cast<uInt>(body.size()))));
  return chunk;
}

// A tiny file whose header declares an enormous RGBA picture.
std::string PngDeclaring(std::uint32_t width, std::uint32_t height) {
  std::string ihdr;
  PutBE32(ihdr, width);
  PutBE32(ihdr, height);
  // The explicit length is needed because the literal holds NUL bytes; without it the string would
  // end after two characters.
  ihdr += std::string("\x08\x06\x00\x00\x00", 5);  // 8-bit RGBA, deflate, filter 0, no interlace
  std::string file("\x89PNG\r\n\x1a\n");
  file += PngChunk("IHDR", ihdr);
  // The zeros only give the file some bulk, 957 bytes in all. They need not inflate, since the
  // declared size is refused before pixels are decoded.
  file += PngChunk("IDAT", std::string(900, '\0'));
  file += PngChunk("IEND", "");
  return file;
}

std::string JpegDeclaring(std::uint16_t width, std::uint16_t height) {
  std::string file = EncodeJpeg(8, 8, std::vector<RGBA8>(64, kWhite));
  // From the FF C0 marker, two bytes of length and one of precision come first, so the height sits
  // at offset 5 and the width at 7, both big-endian.
  const auto sof = file.find("\xFF\xC0");
  file[sof + 5] = static_cast<char>(height >> 8), file[sof + 6] = static_cast<char>(height);
  file[sof + 7] = static_cast<char>(width >> 8), file[sof + 8] = static_cast<char>(width);
  return file;
}

// A progressive file whose first scan is repeated many times.
std::string JpegWithManyScans(int repeats) {
  const std::string file = EncodeJpeg(64, 64, std::vector<RGBA8>(4096, kBlack), true);
  const auto sos = file.find("\xFF\xDA");
  // Finds where the first scan ends. The length field counts its own two bytes but not the marker,
  // so adding it to the position after the marker lands on the first byte of compressed data.
  std::size_t end = sos + 2;
  const auto len = (std::size_t(static_cast<unsigned char>(file[end])) << 8) |
                   static_cast<unsigned char>(file[end + 1]);
  end += len;
  while (end + 1 < file.size()) {
    const auto next = static_cast<unsigned char>(file[end + 1]);
    // Inside compressed data FF 00 is an escaped FF and FF D0 to FF D7 are restart markers, so
    // neither ends the scan; FF before another value does.
    if (static_cast<unsigned char>(file[end]) == 0xFF && next != 0x00 &&
        !(next >= 0xD0 && next <= 0xD7)) {
      break;
    }
    ++end;
  }
  std::string out = file.substr(0, end);
  // The prefix already holds the scan once, so 300 repeats make 301 copies, far past the cap of
  // 100.
  for (int i = 0; i < repeats; ++i) out += file.substr(sos, end - sos);
  return out + file.substr(end);
}

TEST(DecodeImageToGrey, RefusesBadInputWithTheDecodersError) {
  const std::string png = EncodePng(16, 16, Halves());
  const std::string jpeg = EncodeJpeg(16, 16, Halves());
  const std::string gif =
      EncodeGif({{0, 0, 0}, {255, 255, 255}}, {{16, 16, std::vector<std::uint8_t>(256, 1)}});
  std::string png_bad_crc = png;
  png_bad_crc[8 + 8 + 13] ^= 0x55;  // first byte of the IHDR checksum
  std::string png_bad_data = png;
  // Offset 6 skips the four letters of the type and the two-byte zlib header. The chunk's checksum
  // is left as it was, so the case expects only the "png: " prefix.
  png_bad_data[png.find("IDAT") + 6] ^= 0x55;
  std::string gif_huge = gif;
  // Relies on no earlier byte being a comma. Left and top take the four bytes after the separator,
  // so width and height fill offsets 5 to 8.
  const auto desc = gif_huge.find(',');  // image separator
  gif_huge[desc + 5] = gif_huge[desc + 6] = gif_huge[desc + 7] = gif_huge[desc + 8] = '\xFF';

  struct Case {
    const char* name;
    std::string data;
    std::string_view error_part;
  };
  // The 65535-sided PNG and JPEG are stopped by the libraries' own side limits, so only the prefix
  // is checked. 16384 x 16384 passes the side limit and must fail on area; 2049 x 2048 is
  // 4,196,352 pixels against a limit of 4,194,304.
  const Case kCases[] = {
      {"empty (a 204 body)", "", "image: unknown format"},
      {"text", "<html>not found</html>", "image: unknown format"},
      {"bmp", std::string("BM\x36\x00\x00\x00", 6), "image: unknown format"},
      {"png signature only", png.substr(0, 8), "png: "},
      {"png truncated", png.substr(0, png.size() / 2), "png: "},
      {"png bad CRC", png_bad_crc, "png: IHDR: CRC error"},
      {"png corrupt image data", png_bad_data, "png: "},
      {"png 65535 x 65535 in 1 KB", PngDeclaring(65535, 65535), "png: "},
      {"png 16384 x 16384", PngDeclaring(16384, 16384), "exceeds the 4-megapixel limit"},
      {"png 2049 x 2048, just past the area limit", PngDeclaring(2049, 2048),
       "png: image 2049x2048 exceeds the 4-megapixel limit"},
      {"jpeg truncated header", jpeg.substr(0, 20), "jpeg: "},
      {"jpeg 65535 x 65535", JpegDeclaring(65535, 65535), "jpeg: "},
      {"jpeg 5000 x 5000", JpegDeclaring(5000, 5000), "jpeg: image 5000x5000 exceeds"},
      {"jpeg zero width", JpegDeclaring(0, 8), "jpeg: "},
      {"jpeg many scans", JpegWithManyScans(300), "jpeg: more than 100 scans"},
      {"gif header only", gif.substr(0, 13), "gif: "},
      {"gif truncated pixels", gif.substr(0, gif.size() - 6), "gif: "},
      {"gif 65535 x 65535 frame", gif_huge, "gif: image 65535x65535 exceeds"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto bmp = DecodeImageToGrey(c.data);
    // Has to stop the test here, because error() may not be called on a result that holds a value.
    ASSERT_FALSE(bmp);
    EXPECT_NE(bmp.error().message.find(c.error_part), std::string::npos) << bmp.error().message;
  }
}

TEST(DecodeImageToGrey, IgnoresTrailingBytesAfterTheImage) {
  for (const std::string& data :
       {EncodePng(16, 16, Halves()), EncodeJpeg(16, 16, Halves()),
        EncodeGif({{0, 0, 0}, {255, 255, 255}}, {{2, 2, {0, 1, 1, 0}}})}) {
    // The padding is far larger than the images, so a decoder that insisted on reading to the end
    // of the data would meet it.
    const auto bmp = DecodeImageToGrey(data + std::string(100000, 'z'));
    EXPECT_TRUE(bmp) << bmp.error().message;
  }
}

}  // namespace
}  // namespace tarnwick::images
