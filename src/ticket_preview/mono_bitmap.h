// A monochrome picture in printer dots: one byte per dot, 1 for a black dot and 0 for white
// paper, rows top to bottom. The ticket, its glyphs and its symbols are all drawn in this form.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarnwick::ticket_preview {

struct MonoBitmap {
  int Width = 0;
  int Height = 0;
  std::vector<std::uint8_t> Dots;  // Width x Height, row-major

  MonoBitmap() = default;
  MonoBitmap(int width, int height)
      : Width(width), Height(height), Dots(static_cast<std::size_t>(width) * height, 0) {}

  bool Empty() const { return Width <= 0 || Height <= 0; }
  bool At(int x, int y) const { return Dots[static_cast<std::size_t>(y) * Width + x] != 0; }
  // Blackens the dot; dots outside the picture are ignored.
  void Set(int x, int y) {
    if (x >= 0 && y >= 0 && x < Width && y < Height)
      Dots[static_cast<std::size_t>(y) * Width + x] = 1;
  }
  std::uint8_t* Row(int y) { return Dots.data() + static_cast<std::size_t>(y) * Width; }
  const std::uint8_t* Row(int y) const { return Dots.data() + static_cast<std::size_t>(y) * Width; }
  // Blackens the rectangle's dots that lie inside the picture.
  void Fill(int x, int y, int w, int h) {
    const int x0 = std::max(x, 0), x1 = std::min(x + w, Width);
    const int y0 = std::max(y, 0), y1 = std::min(y + h, Height);
    for (int row = y0; row < y1; ++row) {
      if (x0 < x1) std::fill(Row(row) + x0, Row(row) + x1, std::uint8_t{1});
    }
  }

  bool operator==(const MonoBitmap&) const = default;
};

}  // namespace tarnwick::ticket_preview
