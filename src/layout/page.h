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
#include "document/document.h"
#include "images/bitmap.h"
#include "layout/font.h"

namespace tarnwick::layout {

enum class DrawCmdKind { Text, FillRect, StrokeRect, Line, Bitmap };

struct DrawCmd {
  DrawCmdKind kind = DrawCmdKind::Text;
  std::int64_t x = 0, y = 0;
  std::int64_t w = 0, h = 0;
  std::int64_t x2 = 0, y2 = 0;
  std::int64_t thickness = 0;
  bool dashed = false;
  std::string text;
  FontSpec font;
  bool invert = false;
  std::shared_ptr<const images::GreyBitmap>
      bitmap;  // shared with the picture source, never modified

  bool operator==(const DrawCmd&) const = default;
};

struct Page {
  std::int64_t copy_index = 1;
  std::int64_t page_index = 1;
  std::vector<DrawCmd> commands;
};

// Given an image URL, the picture to place, or an error (the image is then left out).
using PictureSource =
    std::function<Result<std::shared_ptr<const images::GreyBitmap>>(std::string_view url)>;

// Absurd document sizes saturate here so that later sums of a few sizes cannot overflow.
inline constexpr std::int64_t kMaxDots = std::int64_t{1} << 31;

// round(mm / 25.4 x dpi), halves away from zero, never below 0 (and never above kMaxDots).
std::int64_t MmToPx(std::int64_t mm, std::int64_t dpi);

// Left edge of an item of `item_width` aligned right or centred inside [left, left + width),
// never left of `left`; left alignment keeps it at `left`.
std::int64_t AlignX(document::Align alignment, std::int64_t left, std::int64_t width,
                    std::int64_t item_width);

inline std::int64_t MaxInt(std::int64_t a, std::int64_t b) { return a > b ? a : b; }

// "Page 2 / 3".
std::string FormatPageFooter(std::int64_t page, std::int64_t total);

}  // namespace tarnwick::layout
