#include "escpos/text_picture.h"

#include <algorithm>
#include <vector>

#include "base/utf8.h"
#include "escpos/receipt_printer.h"

namespace tarnwick::escpos {

bool IsWideChar(char32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) ||
         (c >= 0x3041 && c <= 0x33FF) || (c >= 0x3400 && c <= 0x4DBF) ||
         (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
         (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
         (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

images::MonoBitmap DrawTextLine(std::string_view line, int dots_wide, const CellGlyphs& glyphs) {
  struct Placed {
    char32_t c;
    int x, row, width;
  };
  std::vector<Placed> placed;
  const int width = std::max(dots_wide, 2 * kCellWidth);
  int x = 0, row = 0, widest = 1;
  for (std::size_t pos = 0; pos < line.size();) {
    char32_t c = utf8::Next(line, pos);
    if (c == U'\t') c = U' ';
    if (c < 0x20 || c == 0x7F) continue;
    const int cell = IsWideChar(c) ? 2 * kCellWidth : kCellWidth;
    if (x + cell > width) {
      x = 0;
      ++row;
    }
    placed.push_back({c, x, row, cell});
    x += cell;
    widest = std::max(widest, x);
  }
  // Only as wide as the text: the printer sends nothing for the white beyond it.
  images::MonoBitmap picture(widest, (row + 1) * kLinePitch);
  for (const Placed& p : placed) {
    const images::MonoBitmap glyph = glyphs.Glyph(p.c, p.width, kCellHeight);
    const int top = p.row * kLinePitch;
    for (int gy = 0; gy < std::min(glyph.height, kCellHeight); ++gy) {
      for (int gx = 0; gx < std::min(glyph.width, p.width); ++gx) {
        if (glyph.At(gx, gy)) picture.Set(p.x + gx, top + gy);
      }
    }
  }
  return picture;
}

}  // namespace tarnwick::escpos
