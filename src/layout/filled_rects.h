// The filled rectangles a drawing command paints besides its glyphs and pictures: a rule, a box
// outline, a line (dashed as in the PDF: 3 pt on, 2 pt off at 203 dpi) or a text's underline.
// Outputs that paint only filled areas (the receipt raster, the Windows printer) draw these.
#pragma once

#include <cstdint>
#include <vector>

#include "layout/page.h"

namespace tarnwick::layout {

struct DotRect {
  std::int64_t x = 0, y = 0, w = 0, h = 0;
  bool black = true;  // false: white (inverted text's underline)

  bool operator==(const DotRect&) const = default;
};

// In the page's dots; none for a bitmap or a text without underline.
std::vector<DotRect> FilledRects(const DrawCmd& cmd);

}  // namespace tarnwick::layout
