// A line of text drawn as the printer would print it in its own font: Font A cells (12 x 24
// dots, two cells for Chinese, Japanese and Korean characters) on the printer's line pitch,
// wrapped to the next row at the paper's edge. Used for text the selected code page cannot hold.
#pragma once

#include <string_view>

#include "escpos/cell_glyphs.h"
#include "images/bitmap.h"

namespace tarnwick::escpos {

// Whether the character takes two cells (East Asian wide and full-width forms).
bool IsWideChar(char32_t c);

// The picture of `line` (UTF-8; invalid bytes draw as U+FFFD) from the left edge, as wide as its
// widest row (at most `dots_wide`) and a whole number of line pitches tall; control characters
// take no room, tabs are blanks.
images::MonoBitmap DrawTextLine(std::string_view line, int dots_wide, const CellGlyphs& glyphs);

}  // namespace tarnwick::escpos
