/*
 * Picks a decoder from the first bytes of the data and turns the decoded picture into one grey
 * byte per pixel. DecodeImageToGrey chains the two steps and hands a decoder's error on unchanged.
 * No state is kept between calls, and the signature alone settles the format.
 */
#include "images/image_decode.h"

#include "images/image_formats.h"

namespace tarnwick::images {
namespace {

constexpr std::string_view kPNGSignature = "\x89PNG\r\n\x1a\n";
constexpr std::string_view kJPEGSignature = "\xFF\xD8";  // SOI marker
constexpr std::string_view kGIF87Signature = "GIF87a";
constexpr std::string_view kGIF89Signature = "GIF89a";

constexpr std::uint32_t kOpaque8 = 255;

}  // namespace

GreyBitmap ImageToGrey(const Picture& picture) {
  const std::int64_t width = picture.width, height = picture.height;
  // Four channels take 8 bytes a pixel at depth 16 and 4 otherwise; a shorter sample buffer gives
  // an empty bitmap.
  const std::size_t needed =
      static_cast<std::size_t>(width > 0 && height > 0 ? width * height : 0) *
      (picture.depth == 16 ? 8 : 4);
  // Decoders refuse pictures beyond kMaxImageSide, so both sides fit an int.
  if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide ||
      picture.samples.size() < needed) {
    return {};
  }
  GreyBitmap out(static_cast<int>(width), static_cast<int>(height));
  for (int y = 0; y < out.height; ++y) {
    std::uint8_t* row = out.Row(y);
    for (int x = 0; x < out.width; ++x) {
      const auto c = picture.At(x, y);
      std::uint32_t r = c.r >> 8, g = c.g >> 8, b = c.b >> 8;
      const std::uint32_t a = c.a >> 8;
      if (a != kOpaque8) {  // blend the premultiplied values onto white paper
        r = (r * a + 255 * (255 - a)) / 255;
        g = (g * a + 255 * (255 - a)) / 255;
        b = (b * a + 255 * (255 - a)) / 255;
      }
      // The weights add up to 1000, so white stays exactly 255; pure red gives 299 * 255 / 1000 =
      // 76, rounded down.
      row[x] = static_cast<std::uint8_t>((299 * r + 587 * g + 114 * b) / 1000);
    }
  }
  return out;
}

Result<Picture> DecodeImage(std::string_view data) {
  // starts_with is false for data shorter than the signature, so empty input falls through to the
  // unknown-format error.
  if (data.starts_with(kPNGSignature)) return DecodePng(data);
  if (data.starts_with(kJPEGSignature)) return DecodeJpeg(data);
  if (data.starts_with(kGIF87Signature) || data.starts_with(kGIF89Signature)) {
    return DecodeGif(data);
  }
  return Fail("image: unknown format");
}

Result<GreyBitmap> DecodeImageToGrey(std::string_view data) {
  auto picture = DecodeImage(data);
  if (!picture) return std::unexpected(picture.error());
  return ImageToGrey(*picture);
}

}  // namespace tarnwick::images
