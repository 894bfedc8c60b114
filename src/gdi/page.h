// The planner's output and the whole contract with an output writer: pages of drawing commands
// in integer dots, origin top-left, Y downwards. Writers paint commands in order and make no
// layout decision of their own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "gdi/bitmap.h"
#include "gdi/font.h"

namespace tarnwick::gdi {

enum class DrawCmdKind { Text, FillRect, StrokeRect, Line, Bitmap };

// "text", "fill_rect", "stroke_rect", "line" or "bitmap".
std::string_view KindName(DrawCmdKind kind);

struct DrawCmd {
  DrawCmdKind Kind = DrawCmdKind::Text;
  std::int64_t X = 0, Y = 0;
  std::int64_t W = 0, H = 0;
  std::int64_t X2 = 0, Y2 = 0;
  std::int64_t Thickness = 0;
  bool Dashed = false;
  std::string Text;
  FontSpec Font;
  bool Invert = false;
  std::shared_ptr<const BGRBitmap> Bitmap;  // shared with the picture source, never modified

  bool operator==(const DrawCmd&) const = default;
};

struct Page {
  std::int64_t CopyIndex = 1;
  std::int64_t PageIndex = 1;
  std::vector<DrawCmd> Commands;
};

// Given an image URL, the picture to place, or an error (the image is then left out).
using PictureSource = std::function<Result<std::shared_ptr<const BGRBitmap>>(std::string_view url)>;

// Absurd document sizes saturate here so that later sums of a few sizes cannot overflow.
inline constexpr std::int64_t kMaxDots = std::int64_t{1} << 31;

// round(mm / 25.4 x dpi), halves away from zero, never below 0 (and never above kMaxDots).
std::int64_t mmToPx(std::int64_t mm, std::int64_t dpi);

// Left edge of an item of `item_width` aligned "right" or "center" inside [left, left + width),
// never left of `left`; any other alignment keeps it at `left`.
std::int64_t alignX(std::string_view alignment, std::int64_t left, std::int64_t width,
                    std::int64_t item_width);

inline std::int64_t maxInt(std::int64_t a, std::int64_t b) { return a > b ? a : b; }

// "Page 2 / 3".
std::string formatPageFooter(std::int64_t page, std::int64_t total);

}  // namespace tarnwick::gdi
