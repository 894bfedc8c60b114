// A decoded picture and the size limits every decoder checks before it decodes pixels.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace tarnwick::images {

// Pictures wider or taller than this, or larger in area, are refused before their pixels are
// decoded: a small file can declare an enormous picture.
inline constexpr std::int64_t kMaxImageSide = 16384;
// 4 megapixels keep one cached grey bitmap near 12 MiB and the 16-entry logo cache near 192 MiB;
// receipts print logos a few hundred dots wide.
inline constexpr std::int64_t kMaxImagePixels = std::int64_t{4} << 20;

// A decoded picture: rows top-down, four channels (red, green, blue, straight alpha) of 8 or 16
// bits each, 16-bit samples stored big-endian.
struct Picture {
  struct RGBA64 {
    std::uint32_t r = 0, g = 0, b = 0, a = 0;  // 16-bit values, colour premultiplied by alpha
  };

  std::int64_t width = 0;
  std::int64_t height = 0;
  int depth = 8;  // bits per channel: 8 or 16
  std::vector<std::uint8_t> samples;

  // The pixel at (x, y) as premultiplied 16-bit channels; 8-bit samples widen as v x 257.
  RGBA64 At(std::int64_t x, std::int64_t y) const;
};

// Refuses empty or oversized declared dimensions; `format` prefixes the message ("png").
Result<void> CheckImageSize(std::string_view format, std::int64_t width, std::int64_t height);

}  // namespace tarnwick::images
