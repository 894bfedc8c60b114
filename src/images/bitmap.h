// A 24-bit picture as a bitmap: rows bottom-up, blue-green-red bytes, each row padded with zeros
// to a multiple of 4 bytes. A zero width or height means no picture.
#pragma once

#include <cstdint>
#include <vector>

namespace tarnwick::images {

struct BGRBitmap {
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::int64_t stride = 0;  // 3 x Width rounded up to a multiple of 4
  std::vector<std::uint8_t> pixels;

  bool Empty() const { return width <= 0 || height <= 0; }
  bool operator==(const BGRBitmap&) const = default;
};

}  // namespace tarnwick::images
