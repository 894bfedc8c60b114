// Where the preview's text dots come from: a glyph drawn to fill one character cell. The real
// fonts (FreeType, found through fontconfig) and the box glyphs used when no font is installed
// sit behind this interface, so the interpreter is tested without caring about glyph shapes.
#pragma once

#include "ticket_preview/mono_bitmap.h"

namespace tarnwick::ticket_preview {

class Fonts {
 public:
  virtual ~Fonts() = default;
  // The dots of `c` in a cell of `width` x `height` dots, the character centred in it; a box
  // outline when no font has the character. Safe to call from several threads at once.
  virtual MonoBitmap Glyph(char32_t c, int width, int height) const = 0;
};

// Draws every character except blanks as a box outline one dot inside its cell.
class BoxFonts final : public Fonts {
 public:
  MonoBitmap Glyph(char32_t c, int width, int height) const override;
};

// The box outline for `c` (an empty cell for a space), the stand-in for a missing glyph.
MonoBitmap BoxGlyph(char32_t c, int width, int height);

}  // namespace tarnwick::ticket_preview
