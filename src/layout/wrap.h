// Breaks text into lines no wider than a width in dots, as the page planner prints it: at spaces
// where it can, between characters where it must (long words, Chinese and Japanese text).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "layout/font.h"

namespace tarnwick::layout {

// Splits on "\n" (trailing "\r" removed); blank paragraphs vanish; a paragraph that fits is kept
// exactly, one that does not loses its leading and trailing spaces at every break. A `max_width`
// below 1 returns the whole text as one line. `font` goes to `measurer` unchanged.
std::vector<std::string> WrapByPixelWidth(std::string_view text, std::int64_t max_width,
                                          const FontSpec& font, const TextMeasurer& measurer);

// An upper bound, found in one pass, of the code points wrapByPixelWidth measures for `text`:
// each paragraph is measured whole, and one wider than the line then once per code point, each
// time as a candidate line of at most as many code points as the narrowest glyph (the space)
// fits in. Wrapping is quadratic in the length of a line; a document's budget holds it to this.
std::int64_t WrapMeasureSteps(std::string_view text, std::int64_t max_width, const FontSpec& font,
                              const TextMeasurer& measurer);

}  // namespace tarnwick::layout
