/*
 * Refuses declared picture sizes that are empty or too large, and reads single pixels out of
 * decoded samples. The decoders run the size check before they allocate.
 */
#include "images/picture.h"

#include <fmt/format.h>

namespace tarnwick::images {

Result<void> CheckImageSize(std::string_view format, std::int64_t width, std::int64_t height) {
  if (width <= 0 || height <= 0) {
    return Fail(fmt::format("{}: invalid image size {}x{}", format, width, height));
  }
  // The sides are tested first, so the product is at most 16384 x 16384 and cannot overflow.
  if (width > kMaxImageSide || height > kMaxImageSide || width * height > kMaxImagePixels) {
    return Fail(
        fmt::format("{}: image {}x{} exceeds the 4-megapixel limit", format, width, height));
  }
  return {};
}

// Does not check bounds: x and y must lie inside the picture.
Picture::RGBA64 Picture::At(std::int64_t x, std::int64_t y) const {
  const auto pixel = static_cast<std::size_t>(y * width + x);
  RGBA64 c;
  std::uint32_t v[4];
  if (depth == 16) {
    const std::uint8_t* p = samples.data() + pixel * 8;
    for (std::size_t i = 0; i < 4; ++i) v[i] = (std::uint32_t{p[2 * i]} << 8) | p[2 * i + 1];
  } else {
    const std::uint8_t* p = samples.data() + pixel * 4;
    for (int i = 0; i < 4; ++i) v[i] = std::uint32_t{p[i]} * 0x101;
  }
  // Straight alpha to premultiplied, in 16 bits.
  c.a = v[3];
  // The largest product, 0xFFFF x 0xFFFF, still fits 32 bits.
  c.r = v[0] * c.a / 0xFFFF;
  c.g = v[1] * c.a / 0xFFFF;
  c.b = v[2] * c.a / 0xFFFF;
  return c;
}

}  // namespace tarnwick::images
