/*
 * Gathers items into a line, paints whole lines and blocks onto a roll of one byte per dot, and
 * stops at a length cap. Put fills the line, PrintLine paints it and Advance moves y_ on. Rows
 * exist only after Grow, so it runs before any drawing. Advance sets full_ when paper runs past
 * the cap, and Grow sets it when the budget refuses. Finish moves the roll out, so it comes last.
 */
#include "ticket_preview/paper.h"

#include <algorithm>
#include <cstring>

namespace tarnwick::ticket_preview {
namespace {

// Characters placed over one another (absolute positions) never fill a line; this many end it.
constexpr std::size_t kMaxLineItems = 2048;
constexpr int kCutSpace = 8;  // dots of paper on each side of a cut's dashes
constexpr int kCutThickness = 2;
constexpr int kDashLength = 8;  // dashes and gaps of the cut line

}  // namespace

Paper::Paper(int dots_wide, int max_height, PreviewBudget& budget)
    : budget_(budget),
      roll_(std::max(dots_wide, 1), 0),
      max_height_(std::max(max_height, 1)),
      area_width_(roll_.width) {}

void Paper::SetArea(int left, int width) {
  // The left edge is settled first so that one dot of width always remains: on a 576-dot roll,
  // left 600 becomes 575 and the width becomes 1.
  area_left_ = std::clamp(left, 0, roll_.width - 1);
  area_width_ = std::clamp(width, 1, roll_.width - area_left_);
}

void Paper::MoveTo(int x) {
  if (x < 0 || x >= area_width_) return;
  line_x_ = x;
  // The extent keeps the furthest point reached, so moving back to the left does not narrow the
  // line that Offset aligns.
  line_extent_ = std::max(line_extent_, x);
}

void Paper::Put(LineItem item, Align align, int spacing) {
  if (full_ || item.width <= 0) return;
  // An item wider than the whole area still goes on an empty line, where DrawItem cuts it at the
  // right edge. Wrapping it would not help, as the next line is no wider.
  if ((line_x_ + item.width > area_width_ && !items_.empty()) || items_.size() >= kMaxLineItems) {
    PrintLine(align, spacing);
  }
  // Counted before the move below, which leaves item.dots null.
  if (item.dots) line_dots_ += static_cast<std::int64_t>(item.dots->dots.size());
  items_.push_back({std::move(item), line_x_});
  line_x_ += items_.back().item.width;
  line_extent_ = std::max(line_extent_, line_x_);
}

int Paper::Offset(int extent, Align align) const {
  const int room = std::max(area_width_ - extent, 0);
  switch (align) {
    case Align::Center:
      return room / 2;
    case Align::Right:
      return room;
    case Align::Left:
      break;
  }
  return 0;
}

void Paper::PrintLine(Align align, int min_feed) {
  int height = 0;
  for (const Placed& p : items_) height = std::max(height, p.item.height);
  if (!full_ && height > 0) {
    Grow(y_ + height);
    const int left = area_left_ + Offset(std::min(line_extent_, area_width_), align);
    for (const Placed& p : items_) DrawItem(p, left, y_ + height);
  }
  DiscardLine();
  Advance(std::max(min_feed, height));
}

void Paper::DiscardLine() {
  items_.clear();
  line_dots_ = 0;
  line_x_ = 0;
  line_extent_ = 0;
}

void Paper::Feed(int dots) { Advance(std::max(dots, 0)); }

void Paper::PrintBlock(const MonoBitmap& block, Align align) {
  if (full_ || block.Empty()) return;
  const int width = std::min(block.width, area_width_);
  const int left = area_left_ + Offset(width, align);
  Grow(y_ + block.height);
  // Feeds move y_ without adding rows, so after a refused Grow this can be negative, and then
  // nothing is copied.
  const int rows = std::min(block.height, roll_.height - y_);
  for (int r = 0; r < rows; ++r) {
    std::memcpy(roll_.Row(y_ + r) + left, block.Row(r), static_cast<std::size_t>(width));
  }
  Advance(block.height);
}

void Paper::Cut() {
  if (full_) return;
  Advance(kCutSpace);
  if (full_) return;
  Grow(y_ + kCutThickness);
  DrawDashes(y_, kCutThickness);
  Advance(kCutThickness + kCutSpace);
}

MonoBitmap Paper::Finish(Align align, int spacing) {
  if (budget_.Failed()) return {};
  if (!items_.empty()) PrintLine(align, spacing);
  // The mark of a roll cut short lies past the cap, so it is always visible.
  const int mark = kCutSpace + kCutThickness;
  // At a cap of 20000 the roll gets 20010 rows, with dashes on the last two. Otherwise y_ counts
  // trailing feeds too, and a blank ticket still has one row.
  const int height = full_ ? max_height_ + mark : std::max(y_, 1);
  if (!budget_.Hold(std::int64_t{roll_.width} * height)) return {};
  roll_.dots.resize(static_cast<std::size_t>(roll_.width) * height, 0);
  roll_.height = height;
  if (full_) DrawDashes(max_height_ + kCutSpace, kCutThickness);
  return std::move(roll_);
}

void Paper::Grow(int bottom) {
  bottom = std::min(bottom, max_height_);
  if (bottom <= roll_.height) return;
  // The gathered items are still in memory while their line is painted, so their dots count beside
  // the roll's.
  if (!budget_.Hold(std::int64_t{roll_.width} * bottom + line_dots_)) {
    full_ = true;  // the render has failed; drawing stays inside the rows there are
    return;
  }
  roll_.dots.resize(static_cast<std::size_t>(roll_.width) * bottom, 0);
  roll_.height = bottom;
}

void Paper::Advance(int dots) {
  // Compared by subtraction so that a huge feed cannot overflow y_. Landing exactly on the cap
  // does not yet make the roll full.
  if (dots > max_height_ - y_) {
    y_ = max_height_;
    full_ = true;
    return;
  }
  y_ += dots;
}

void Paper::DrawItem(const Placed& placed, int left, int bottom) {
  const LineItem& item = placed.item;
  const int x0 = left + placed.x;
  const int top = bottom - item.height;
  const int right = std::min(x0 + item.width, area_left_ + area_width_);
  auto paint = [&](int x, int y, int w, int h, std::uint8_t value) {
    const int xa = std::max(x, area_left_), xb = std::min(x + w, right);
    const int ya = std::max(y, 0), yb = std::min(y + h, roll_.height);
    for (int row = ya; row < yb; ++row) {
      if (xa < xb) std::fill(roll_.Row(row) + xa, roll_.Row(row) + xb, value);
    }
  };
  const std::uint8_t ink = item.invert ? 0 : 1;
  // The black cell must come first, because the glyph's dots are then painted white into it.
  if (item.invert) paint(x0, top, item.width, item.height, 1);
  if (item.dots) {
    const MonoBitmap& src = *item.dots;
    // At scale 2 a bold dot is 3 wide but dots still start every 2, so strokes thicken without the
    // glyph spreading.
    const int dot_w = item.scale_x + (item.bold ? 1 : 0);
    for (int sy = 0; sy < src.height; ++sy) {
      const std::uint8_t* row = src.Row(sy);
      for (int sx = 0; sx < src.width; ++sx) {
        if (row[sx])
          paint(x0 + sx * item.scale_x, top + sy * item.scale_y, dot_w, item.scale_y, ink);
      }
    }
  }
  if (item.underline > 0 && !item.invert) {
    paint(x0, bottom - item.underline, item.width, item.underline, 1);
  }
}

void Paper::DrawDashes(int y, int thickness) {
  for (int x = 0; x < roll_.width; x += 2 * kDashLength) {
    roll_.Fill(x, y, kDashLength, thickness);
  }
}

}  // namespace tarnwick::ticket_preview
