/*
 * Turns PNG, JPEG or GIF bytes into a grey bottom-up bitmap with three bytes per pixel.
 * DecodeImage picks a decoder by the leading bytes, and ImageToBGR then reads the resulting
 * Picture pixel by pixel through At. Decoding reports failure as an error, while the conversion
 * has no error path and answers a Picture it cannot use with an empty bitmap.
 */
#include "gdi/image_decode.h"

#include <fmt/format.h>

#include "gdi/image_formats.h"

namespace tarnwick::gdi {
namespace {

constexpr std::string_view kPNGSignature = "\x89PNG\r\n\x1a\n";
constexpr std::string_view kJPEGSignature = "\xFF\xD8";  // SOI marker
constexpr std::string_view kGIF87Signature = "GIF87a";
constexpr std::string_view kGIF89Signature = "GIF89a";

constexpr std::uint32_t kOpaque8 = 255;

}  // namespace

Result<void> CheckImageSize(std::string_view format, std::int64_t width, std::int64_t height) {
  if (width <= 0 || height <= 0) {
    return Fail(fmt::format("{}: invalid image size {}x{}", format, width, height));
  }
  // The sides are tested before the product, so huge declared sizes are refused without being
  // multiplied.
  if (width > kMaxImageSide || height > kMaxImageSide || width * height > kMaxImagePixels) {
    return Fail(
        fmt::format("{}: image {}x{} exceeds the 4-megapixel limit", format, width, height));
  }
  return {};
}

// Does no bounds check: x and y must lie inside the picture and samples must cover it, which
// ImageToBGR checks before its loop.
Picture::RGBA64 Picture::At(std::int64_t x, std::int64_t y) const {
  const auto pixel = static_cast<std::size_t>(y * width + x);
  RGBA64 c;
  std::uint32_t v[4];
  if (depth == 16) {
    const std::uint8_t* p = samples.data() + pixel * 8;
    for (std::size_t i = 0; i < 4; ++i) v[i] = (std::uint32_t{p[2 * i]} << 8) | p[2 * i + 1];
  } else {
    const std::uint8_t* p = samples.data() + pixel * 4;
    // Multiplying by 0x101 repeats the byte, so 0xFF becomes 0xFFFF and 0x80 becomes 0x8080; full
    // scale stays full scale.
    for (int i = 0; i < 4; ++i) v[i] = std::uint32_t{p[i]} * 0x101;
  }
  // Straight alpha to premultiplied, in 16 bits.
  c.a = v[3];
  // The largest product, 0xFFFF * 0xFFFF, still fits in 32 unsigned bits.
  c.r = v[0] * c.a / 0xFFFF;
  c.g = v[1] * c.a / 0xFFFF;
  c.b = v[2] * c.a / 0xFFFF;
  return c;
}

BGRBitmap ImageToBGR(const Picture& picture) {
  BGRBitmap out;
  const std::int64_t width = picture.width, height = picture.height;
  const std::size_t needed =
      static_cast<std::size_t>(width > 0 && height > 0 ? width * height : 0) *
      (picture.depth == 16 ? 8 : 4);
  if (width <= 0 || height <= 0 || picture.samples.size() < needed) return out;
  out.width = width;
  out.height = height;
  // Rows are padded to a multiple of four bytes: width 5 needs 15 bytes and gets 16, width 4 needs
  // 12 and keeps 12.
  out.stride = (3 * width + 3) / 4 * 4;
  out.pixels.assign(static_cast<std::size_t>(out.stride * height), 0);
  for (std::int64_t y = 0; y < height; ++y) {
    std::uint8_t* row = out.pixels.data() + (height - 1 - y) * out.stride;  // bottom-up
    for (std::int64_t x = 0; x < width; ++x) {
      const auto c = picture.At(x, y);
      std::uint32_t r = c.r >> 8, g = c.g >> 8, b = c.b >> 8;
      const std::uint32_t a = c.a >> 8;
      if (a != kOpaque8) {  // blend the premultiplied values onto white paper
        r = (r * a + 255 * (255 - a)) / 255;
        g = (g * a + 255 * (255 - a)) / 255;
        b = (b * a + 255 * (255 - a)) / 255;
      }
      // The weights add up to 1000, so white stays 255; pure red gives 299 * 255 / 1000 = 76.
      const auto grey = static_cast<std::uint8_t>((299 * r + 587 * g + 114 * b) / 1000);
      row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = grey;
    }
  }
  return out;
}

Result<Picture> DecodeImage(std::string_view data) {
  if (data.starts_with(kPNGSignature)) return DecodePng(data);
  if (data.starts_with(kJPEGSignature)) return DecodeJpeg(data);
  if (data.starts_with(kGIF87Signature) || data.starts_with(kGIF89Signature)) {
    return DecodeGif(data);
  }
  return Fail("image: unknown format");
}

Result<BGRBitmap> DecodeImageToBGR(std::string_view data) {
  auto picture = DecodeImage(data);
  if (!picture) return std::unexpected(picture.error());
  return ImageToBGR(*picture);
}

}  // namespace tarnwick::gdi
