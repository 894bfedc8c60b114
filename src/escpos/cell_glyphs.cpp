/*
 * Draws a box outline in place of a character, one dot inside its cell so that neighbouring boxes
 * stay apart.
 */
#include "escpos/cell_glyphs.h"

namespace tarnwick::escpos {
namespace {

bool IsBlank(char32_t c) { return c == U' ' || c == U'\u00A0' || c == U'\u3000'; }

}  // namespace

images::MonoBitmap BoxGlyph(char32_t c, int width, int height) {
  images::MonoBitmap glyph(width, height);
  if (IsBlank(c) || width < 3 || height < 3) return glyph;
  // A cell of 12 x 24 dots gets its lines at columns 1 and 10 and rows 1 and 22.
  const int right = width - 2, bottom = height - 2;
  for (int x = 1; x <= right; ++x) {
    glyph.Set(x, 1);
    glyph.Set(x, bottom);
  }
  for (int y = 1; y <= bottom; ++y) {
    glyph.Set(1, y);
    glyph.Set(right, y);
  }
  return glyph;
}

images::MonoBitmap BoxGlyphs::Glyph(char32_t c, int width, int height) const {
  return BoxGlyph(c, width, height);
}

const BoxGlyphs& NoFonts() {
  static const BoxGlyphs boxes;
  return boxes;
}

}  // namespace tarnwick::escpos
