// The built-in text width estimate, tuned to the standard PDF fonts Helvetica, Helvetica-Bold and
// Courier (the renderer has no font files), and the mapping of a print scale keyword to a font.
#pragma once

#include <cstdint>
#include <string_view>

#include "document/document.h"
#include "layout/font.h"

namespace tarnwick::layout {

// Sums a width factor per code point (invalid UTF-8 bytes count as U+FFFD) times the font height,
// rounded halves away from zero; monospaced text counts 0.6 per code point. Stateless.
class ApproxPdfMeasurer final : public TextMeasurer {
 public:
  std::int64_t MeasureWidth(std::string_view text, const FontSpec& font) const override;
};

// The one shared instance.
const ApproxPdfMeasurer& DefaultMeasurer();

// Double height → height × 1.45, double width → × 1.25, double both → × 1.75 and bold; normal
// keeps `base_height`. WidthPx is 0 and Mono false in every case.
FontSpec FontForScale(std::int64_t base_height, document::Scale scale, bool bold, bool underline);

}  // namespace tarnwick::layout
