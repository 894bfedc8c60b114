// Where the preview's text dots come from: a glyph drawn to fill one character cell. The real
// fonts (FreeType, found through fontconfig) and the box glyphs used when no font is installed
// sit behind this interface, so the interpreter is tested without caring about glyph shapes.
#pragma once

#include "escpos/cell_glyphs.h"
#include "ticket_preview/mono_bitmap.h"

namespace tarnwick::ticket_preview {

// The same interface the ticket builder draws text pictures through, so both use one set of fonts.
using Fonts = escpos::CellGlyphs;

using BoxFonts = escpos::BoxGlyphs;
using escpos::BoxGlyph;

}  // namespace tarnwick::ticket_preview
