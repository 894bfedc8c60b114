// A 24-bit picture in device-independent-bitmap layout: rows bottom-up, blue-green-red bytes,
// each row padded with zeros to a multiple of 4 bytes. A zero width or height means no picture.
#pragma once

#include <cstdint>
#include <vector>

namespace tarnwick::gdi {

struct BGRBitmap {
  std::int64_t Width = 0;
  std::int64_t Height = 0;
  std::int64_t Stride = 0;  // 3 x Width rounded up to a multiple of 4
  std::vector<std::uint8_t> Pixels;

  bool Empty() const { return Width <= 0 || Height <= 0; }
  bool operator==(const BGRBitmap&) const = default;
};

}  // namespace tarnwick::gdi
