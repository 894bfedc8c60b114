// GS v 0 m xL xH yL yH d1...dk: m 0 (normal size), x bytes per row, y rows, the most significant
// bit of each byte on the left.
#include "escpos/raster.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace tarnwick::escpos {

std::string RasterBands(const images::MonoBitmap& picture) {
  if (picture.Empty()) return {};
  const int row_bytes = (picture.width + 7) / 8;
  constexpr std::size_t kHeader = 8;
  std::string out;
  const int bands = (picture.height + kMaxBandRows - 1) / kMaxBandRows;
  out.reserve(static_cast<std::size_t>(bands) * kHeader +
              static_cast<std::size_t>(row_bytes) * static_cast<std::size_t>(picture.height));
  for (int top = 0; top < picture.height; top += kMaxBandRows) {
    const int rows = std::min(kMaxBandRows, picture.height - top);
    const char header[kHeader] = {0x1D,
                                  'v',
                                  '0',
                                  0,
                                  static_cast<char>(row_bytes & 0xFF),
                                  static_cast<char>(row_bytes >> 8),
                                  static_cast<char>(rows & 0xFF),
                                  static_cast<char>(rows >> 8)};
    out.append(header, kHeader);
    for (int y = top; y < top + rows; ++y) {
      const std::uint8_t* dots = picture.Row(y);
      for (int x0 = 0; x0 < picture.width; x0 += 8) {
        const int n = std::min(8, picture.width - x0);
        unsigned byte = 0;
        for (int bit = 0; bit < n; ++bit) byte |= (dots[x0 + bit] != 0 ? 0x80u : 0u) >> bit;
        out.push_back(static_cast<char>(byte));
      }
    }
  }
  return out;
}

}  // namespace tarnwick::escpos
