// A monochrome picture in printer dots: one byte per dot, 1 for a black dot and 0 for white
// paper, rows top to bottom. Receipts, their glyphs and symbols, and their previews are all drawn
// in this form.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarnwick::images {

struct MonoBitmap {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> dots;  // width x height, row-major

  MonoBitmap() = default;
  MonoBitmap(int w, int h) : width(w), height(h), dots(static_cast<std::size_t>(w) * h, 0) {}

  bool Empty() const { return width <= 0 || height <= 0; }
  bool At(int x, int y) const { return dots[static_cast<std::size_t>(y) * width + x] != 0; }
  // Blackens the dot; dots outside the picture are ignored.
  void Set(int x, int y) {
    if (x >= 0 && y >= 0 && x < width && y < height)
      dots[static_cast<std::size_t>(y) * width + x] = 1;
  }
  std::uint8_t* Row(int y) { return dots.data() + static_cast<std::size_t>(y) * width; }
  const std::uint8_t* Row(int y) const { return dots.data() + static_cast<std::size_t>(y) * width; }
  // Blackens the rectangle's dots that lie inside the picture.
  void Fill(int x, int y, int w, int h) {
    const int x0 = std::max(x, 0), x1 = std::min(x + w, width);
    const int y0 = std::max(y, 0), y1 = std::min(y + h, height);
    for (int row = y0; row < y1; ++row) {
      if (x0 < x1) std::fill(Row(row) + x0, Row(row) + x1, std::uint8_t{1});
    }
  }

  bool operator==(const MonoBitmap&) const = default;
};

}  // namespace tarnwick::images
