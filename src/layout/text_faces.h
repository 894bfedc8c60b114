// Fonts that draw as well as measure, for outputs that print the page as dots: the glyphs of a
// text run, placed in its line box, whose advances are exactly what MeasureWidth reports.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "images/bitmap.h"
#include "layout/font.h"

namespace tarnwick::layout {

struct GlyphDots {
  std::shared_ptr<const images::MonoBitmap> dots;
  std::int64_t x = 0;  // left edge of `dots` from the start of the run
  std::int64_t y = 0;  // top edge of `dots` from the top of the line box
};

class TextFaces : public TextMeasurer {
 public:
  // The run's glyphs in `font` (a line box font.height_px tall, the baseline kBaselineRatio
  // down); a character no face has is drawn as a box. Safe to call from several threads.
  virtual std::vector<GlyphDots> Glyphs(std::string_view text, const FontSpec& font) const = 0;
};

}  // namespace tarnwick::layout
