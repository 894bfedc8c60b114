// What the agent assumes of every receipt printer: a 203 dpi thermal head whose printable width
// follows the paper, and its Font A character cell (Chinese characters take two cells).
#pragma once

#include <cstdint>

namespace tarnwick::escpos {

inline constexpr std::int64_t kReceiptDPI = 203;
inline constexpr int kDots80mm = 576;  // printable dots of 80 mm paper
inline constexpr int kDots58mm = 384;  // printable dots of 58 mm paper
inline constexpr int kCellWidth = 12, kCellHeight = 24;
// The printer's default line pitch (ESC 2), in dots.
inline constexpr int kLinePitch = 30;

// The printable width for a paper width in millimetres: 384 dots for 58 mm (and narrower)
// paper, 576 for 80 mm and whenever the width is unknown (0 or less).
constexpr int DotsForPaperWidth(std::int64_t paper_width_mm) {
  constexpr std::int64_t kWidest58mmPaper = 60;
  return paper_width_mm > 0 && paper_width_mm <= kWidest58mmPaper ? kDots58mm : kDots80mm;
}

}  // namespace tarnwick::escpos
