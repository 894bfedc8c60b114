/*
 * Shared arithmetic for the layout code: turning millimetres into dots, aligning an item in a
 * band, and wording the page footer. The functions keep no state.
 */
#include "layout/page.h"

#include <cmath>
#include <string>

namespace tarnwick::layout {

std::int64_t MmToPx(std::int64_t mm, std::int64_t dpi) {
  // std::round rounds halves away from zero; the clamp keeps the cast defined for any input.
  const double px = std::round(static_cast<double>(mm) / 25.4 * static_cast<double>(dpi));
  // Zero and negative lengths end here; 13 mm at 203 dpi comes to 103.9 and goes on to give 104.
  if (!(px > 0)) return 0;
  if (px >= static_cast<double>(kMaxDots)) return kMaxDots;
  return static_cast<std::int64_t>(px);
}

std::int64_t AlignX(document::Align alignment, std::int64_t left, std::int64_t width,
                    std::int64_t item_width) {
  switch (alignment) {
    case document::Align::Right:
      // Without MaxInt a 700-dot item in a 600-dot band would start at left - 100.
      return MaxInt(left, left + width - item_width);
    case document::Align::Center:
      return MaxInt(left, left + (width - item_width) / 2);
    case document::Align::Left:
      break;
  }
  return left;
}

std::string FormatPageFooter(std::int64_t page, std::int64_t total) {
  return "Page " + std::to_string(page) + " / " + std::to_string(total);
}

}  // namespace tarnwick::layout
