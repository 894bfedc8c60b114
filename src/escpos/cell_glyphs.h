// Where a receipt's text dots come from when text is printed as a picture: a glyph drawn to fill
// one character cell. Fonts found on the system, or boxes where none is installed, sit behind it.
#pragma once

#include "images/bitmap.h"

namespace tarnwick::escpos {

class CellGlyphs {
 public:
  virtual ~CellGlyphs() = default;
  // The dots of `c` in a cell of `width` x `height` dots, the character centred in it; a box
  // outline when no font has the character. Safe to call from several threads at once.
  virtual images::MonoBitmap Glyph(char32_t c, int width, int height) const = 0;
};

// Draws every character except blanks as a box outline one dot inside its cell.
class BoxGlyphs final : public CellGlyphs {
 public:
  images::MonoBitmap Glyph(char32_t c, int width, int height) const override;
};

// The box outline for `c` (an empty cell for a space), the stand-in for a missing glyph.
images::MonoBitmap BoxGlyph(char32_t c, int width, int height);

// Boxes for every character: what text pictures look like with no font installed.
const BoxGlyphs& NoFonts();

}  // namespace tarnwick::escpos
