// A text run's font and the interface the planner measures text through, so that an output with
// exact metrics could replace the built-in estimate.
#pragma once

#include <cstdint>
#include <string_view>

namespace tarnwick::layout {

struct FontSpec {
  std::int64_t height_px = 0;  // font size in dots
  std::int64_t width_px = 0;   // always 0 from the planner; read by nobody
  bool bold = false;
  bool underline = false;
  bool mono = false;

  bool operator==(const FontSpec&) const = default;
};

// Where every output puts a line's baseline and underline, in font sizes: the baseline below the
// top of the line box, the underline below the baseline.
inline constexpr double kBaselineRatio = 0.82;
inline constexpr double kUnderlineDrop = 0.14;

class TextMeasurer {
 public:
  virtual ~TextMeasurer() = default;
  // The printed width of `text` in dots; free of side effects.
  virtual std::int64_t MeasureWidth(std::string_view text, const FontSpec& font) const = 0;
};

}  // namespace tarnwick::layout
