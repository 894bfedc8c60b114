// Pictures in dots, rows top to bottom, one byte per dot: grey levels for pictures that keep their
// tones (logos: 0 black to 255 white), ink for what a thermal head prints (receipts, glyphs and
// previews: 1 black, 0 white paper). A zero width or height means no picture.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarnwick::images {

struct GreyLevels {
  static constexpr std::uint8_t kPaper = 255;
  static constexpr std::uint8_t kBlack = 0;
};
struct InkDots {
  static constexpr std::uint8_t kPaper = 0;
  static constexpr std::uint8_t kBlack = 1;
};

template <class Format>
struct Bitmap {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> dots;  // width x height, row-major

  Bitmap() = default;
  // A picture of blank paper.
  Bitmap(int w, int h)
      : width(w), height(h), dots(static_cast<std::size_t>(w) * h, Format::kPaper) {}

  bool Empty() const { return width <= 0 || height <= 0; }
  std::uint8_t* Row(int y) { return dots.data() + static_cast<std::size_t>(y) * width; }
  const std::uint8_t* Row(int y) const { return dots.data() + static_cast<std::size_t>(y) * width; }
  // Whether the dot is anything but blank paper.
  bool At(int x, int y) const { return Row(y)[x] != Format::kPaper; }
  // Blackens the dot; dots outside the picture are ignored.
  void Set(int x, int y) {
    if (x >= 0 && y >= 0 && x < width && y < height) Row(y)[x] = Format::kBlack;
  }
  // Blackens the rectangle's dots that lie inside the picture.
  void Fill(int x, int y, int w, int h) {
    const int x0 = std::max(x, 0), x1 = std::min(x + w, width);
    const int y0 = std::max(y, 0), y1 = std::min(y + h, height);
    for (int row = y0; row < y1; ++row) {
      if (x0 < x1) std::fill(Row(row) + x0, Row(row) + x1, Format::kBlack);
    }
  }

  bool operator==(const Bitmap&) const = default;
};

using GreyBitmap = Bitmap<GreyLevels>;
using MonoBitmap = Bitmap<InkDots>;

}  // namespace tarnwick::images
