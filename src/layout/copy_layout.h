// The state of laying out one copy (the sizes derived from the paper and the cursor over the
// pages) and the builders of drawing commands, shared by the planner and the symbol and picture
// placement.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "document/document.h"
#include "layout/budget.h"
#include "layout/font.h"
#include "layout/page.h"

namespace tarnwick::layout {

enum class PaperFeed {
  Pages,       // fixed page height: page breaks and page footers
  Continuous,  // roll paper: one page per copy, no breaks, no footers
};

// Sizes derived once per PlanDocument call; shared with the symbol and picture placement.
struct Geometry {
  std::int64_t dpi_x = 203, dpi_y = 203;
  std::int64_t page_width = 0, page_height = 0;
  bool continuous = false;
  std::int64_t paper_width = 0;  // mmToPx(PaperWidthMM, dpi_x)
  std::int64_t offset = 0;       // left edge of the paper on a page wider than it
  bool framed = false;           // the page is wider than the paper: every page gets a frame
  std::int64_t margin_x = 0, margin_y = 0;
  std::int64_t content_left = 0, content_width = 0;
  std::int64_t line_height = 14;
  std::int64_t gap = 3;
  std::int64_t bottom_limit = 0;
  std::int64_t frame_height = 0;

  std::int64_t ContentRight() const { return content_left + content_width; }
  std::int64_t PadX() const { return MaxInt(6, line_height / 3); }
  std::int64_t PadY() const { return MaxInt(4, line_height / 4); }
};

// `paper` comes from a NormalizedDocument.
Geometry ComputeGeometry(std::int64_t dpi_x, std::int64_t dpi_y, std::int64_t page_width,
                         std::int64_t page_height, PaperFeed feed,
                         const document::PaperSettings& paper);

// The cursor and the pages of one copy while it is laid out. Commands and pages are counted
// against the document's budget; once it has failed, further commands are dropped.
class CopyLayout {
 public:
  CopyLayout(const Geometry& geo, const TextMeasurer& measurer, DocumentBudget& budget,
             std::int64_t copy_index);

  const Geometry& Geo() const { return geo_; }
  const TextMeasurer& Measurer() const { return measurer_; }
  DocumentBudget& Budget() { return budget_; }

  std::int64_t Cursor() const { return cursor_; }
  void Advance(std::int64_t dots) { cursor_ += dots; }
  // At the top while the cursor is not below the vertical margin.
  bool AtTop() const { return cursor_ <= geo_.margin_y; }

  // Opens a new page first when an item of `height` no longer fits below the cursor. The item is
  // placed anyway afterwards, even when it does not fit a whole page.
  void EnsureRoom(std::int64_t height);
  void Emit(DrawCmd cmd) {
    if (!budget_.Take(1, static_cast<std::int64_t>(cmd.text.size()))) return;
    current_.commands.push_back(std::move(cmd));
  }
  // Makes room for `count` more commands on the current page at once (a symbol's modules), to the
  // capacity that adding them one by one would reach, without the moves of each doubling.
  void Reserve(std::size_t count);

  // Closes the copy: drops a trailing empty page, adds page footers and frames.
  std::vector<Page> Finish() &&;

 private:
  const Geometry& geo_;
  const TextMeasurer& measurer_;
  DocumentBudget& budget_;
  std::int64_t copy_index_;
  std::int64_t cursor_;
  std::vector<Page> closed_;
  Page current_;
};

// Drawing commands: a text run `w` dots wide whose height is the font's; a rectangle (filled, or
// stroked `thickness` dots wide); a horizontal line from x to x2.
DrawCmd TextCmd(std::int64_t x, std::int64_t y, std::int64_t w, std::string line, FontSpec font,
                bool invert);
DrawCmd RectCmd(DrawCmdKind kind, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h,
                std::int64_t thickness);
DrawCmd LineCmd(std::int64_t x, std::int64_t y, std::int64_t x2, std::int64_t thickness,
                bool dashed);
DrawCmd FillRect(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h);

}  // namespace tarnwick::layout
