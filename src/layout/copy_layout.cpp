/*
 * Turns paper settings into sizes in dots and collects the drawing commands of one copy into
 * pages. ComputeGeometry comes first; CopyLayout keeps references to its result, the measurer and
 * the budget, so all three must outlive it. EnsureRoom closes full pages while items are placed,
 * and Finish adds footers and frames last, because only then is the page total known. A spent
 * budget is not reported by these methods; the caller has to ask the budget itself.
 */
#include "layout/copy_layout.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

namespace tarnwick::layout {

using document::Document;

namespace {

constexpr std::int64_t kDefaultDPI = 203;
// Resolutions beyond this are nonsense; the cap keeps every derived size far from overflow.
constexpr std::int64_t kMaxDPI = std::int64_t{1} << 20;

std::int64_t RoundHalfAway(double v) { return static_cast<std::int64_t>(std::round(v)); }

}  // namespace

DrawCmd TextCmd(std::int64_t x, std::int64_t y, std::int64_t w, std::string line, FontSpec font,
                bool invert) {
  DrawCmd c;
  c.kind = DrawCmdKind::Text;
  c.x = x;
  c.y = y;
  c.w = w;
  c.h = font.height_px;
  c.text = std::move(line);
  c.font = font;
  c.invert = invert;
  return c;
}

DrawCmd RectCmd(DrawCmdKind kind, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h,
                std::int64_t thickness) {
  DrawCmd c;
  c.kind = kind;
  c.x = x;
  c.y = y;
  c.w = w;
  c.h = h;
  c.thickness = thickness;
  return c;
}

DrawCmd LineCmd(std::int64_t x, std::int64_t y, std::int64_t x2, std::int64_t thickness,
                bool dashed) {
  DrawCmd c;
  c.kind = DrawCmdKind::Line;
  c.x = x;
  c.y = y;
  c.x2 = x2;
  c.y2 = y;
  c.thickness = thickness;
  c.dashed = dashed;
  return c;
}

DrawCmd FillRect(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h) {
  DrawCmd c;
  c.kind = DrawCmdKind::FillRect;
  c.x = x;
  c.y = y;
  c.w = w;
  c.h = h;
  return c;
}

Geometry ComputeGeometry(std::int64_t dpi_x, std::int64_t dpi_y, std::int64_t page_width,
                         std::int64_t page_height, PaperFeed feed,
                         const document::PaperSettings& doc) {
  Geometry g;
  // A resolution below 1 counts as not given. The vertical one then takes the horizontal value
  // settled here, so the order of these two lines matters.
  g.dpi_x = dpi_x < 1 ? kDefaultDPI : std::min(dpi_x, kMaxDPI);
  g.dpi_y = dpi_y < 1 ? g.dpi_x : std::min(dpi_y, kMaxDPI);
  const bool has_height = doc.paper_height_mm > 0;
  g.page_width =
      page_width < 1 ? MmToPx(doc.paper_width_mm, g.dpi_x) : std::min(page_width, kMaxDots);
  g.page_height = page_height >= 1 ? std::min(page_height, kMaxDots)
                  : has_height     ? MmToPx(doc.paper_height_mm, g.dpi_y)
                                   : MmToPx(297, g.dpi_y);
  g.continuous = feed == PaperFeed::Continuous;

  g.paper_width = MmToPx(doc.paper_width_mm, g.dpi_x);
  std::int64_t layout_width = g.page_width;
  // A page over a quarter wider than the paper gets the paper centred on it. For paper of 1000
  // dots, a page of 1250 is still used in full, while 1251 gives an offset of 125 and a layout
  // width of 1000.
  if (g.paper_width >= 1 &&
      static_cast<double>(g.page_width) > 1.25 * static_cast<double>(g.paper_width)) {
    g.offset = (g.page_width - g.paper_width) / 2;
    layout_width = g.paper_width;
    g.framed = true;
  }

  g.margin_x = MmToPx(doc.margin_mm, g.dpi_x);
  g.margin_y = MmToPx(doc.margin_mm, g.dpi_y);
  // Side margins are given up when they would leave under 100 dots: a layout 130 wide with margins
  // of 16 would keep 98, so the content takes all 130.
  if (layout_width - 2 * g.margin_x < 100) {
    g.content_width = layout_width;
    g.content_left = g.offset;
  } else {
    g.content_width = layout_width - 2 * g.margin_x;
    g.content_left = g.offset + g.margin_x;
  }

  // A font size of 12 px makes 8.64 points, which at 203 dpi is 24.36, so a line of 24 dots and a
  // gap of 4. On a 58 mm roll the same size drops to 8 points and the line to 23 dots.
  double points = 0.72 * static_cast<double>(doc.font_size_px);
  if (doc.paper_class == document::PaperClass::Label4x6 && points < 8.5) points = 8.5;
  if (doc.paper_class == document::PaperClass::Roll58 && points > 8.5) points = 8;
  g.line_height = MaxInt(14, RoundHalfAway(points * static_cast<double>(g.dpi_y) / 72));
  g.gap = MaxInt(3, g.line_height / 5);

  if (g.continuous) {
    g.bottom_limit = g.page_height - g.margin_y;
  } else {
    // Holds back one line and two gaps for the footer that Finish places just above the bottom
    // margin.
    g.bottom_limit = g.page_height - g.margin_y - g.line_height - 2 * g.gap;
    // A page too short for a footer and four lines gives up the footer's room.
    if (g.margin_y + 4 * g.line_height >= g.bottom_limit)
      g.bottom_limit = g.page_height - g.margin_y;
  }

  g.frame_height = g.page_height - 2 * g.margin_y;
  if (has_height) g.frame_height = std::min(g.frame_height, MmToPx(doc.paper_height_mm, g.dpi_y));
  return g;
}

CopyLayout::CopyLayout(const Geometry& geo, const TextMeasurer& measurer, DocumentBudget& budget,
                       std::int64_t copy_index)
    : geo_(geo),
      measurer_(measurer),
      budget_(budget),
      copy_index_(copy_index),
      cursor_(geo.margin_y) {
  current_.copy_index = copy_index_;
  current_.page_index = 1;
}

void CopyLayout::EnsureRoom(std::int64_t height) {
  // Without the AtTop test, an item taller than a page would leave an empty page in front of it.
  // An item that ends exactly on bottom_limit still fits.
  if (geo_.continuous || AtTop() || geo_.bottom_limit >= cursor_ + height) return;
  budget_.TakePage();  // a closed page is always kept
  closed_.push_back(std::move(current_));
  // The moved-from page has no dependable contents, so it is replaced before it is filled again.
  current_ = Page{};
  current_.copy_index = copy_index_;
  current_.page_index = static_cast<std::int64_t>(closed_.size()) + 1;
  cursor_ = geo_.margin_y;
}

void CopyLayout::Reserve(std::size_t count) {
  std::vector<DrawCmd>& commands = current_.commands;
  const std::size_t needed = commands.size() + count;
  // Rounding up to a power of two keeps many small requests from moving the commands each time:
  // 100 present and 441 more need 541 and get 1024.
  if (needed > commands.capacity()) commands.reserve(std::bit_ceil(needed));
}

std::vector<Page> CopyLayout::Finish() && {
  std::vector<Page> pages = std::move(closed_);
  // An empty last page is dropped only when others exist, so a copy without any commands still
  // yields one page.
  if (!current_.commands.empty() || pages.empty()) {
    budget_.TakePage();
    pages.push_back(std::move(current_));
  }

  const auto total = static_cast<std::int64_t>(pages.size());
  // Three framed pages need six more commands, three footers and three frames. They are taken in
  // one step, so either all of them are added or none.
  const bool footers = !geo_.continuous && total > 1;
  // Footers and frames are counted as they are added, like every other command.
  if (!budget_.Take((footers ? total : 0) + (geo_.framed ? total : 0), 0)) return pages;
  if (footers) {
    const FontSpec font{.height_px = MaxInt(12, static_cast<std::int64_t>(
                                                    0.8 * static_cast<double>(geo_.line_height)))};
    for (std::int64_t k = 1; k <= total; ++k) {
      std::string footer = FormatPageFooter(k, total);
      const std::int64_t w = measurer_.MeasureWidth(footer, font);
      // Right-aligned, but a footer wider than the content starts at its left edge and runs over
      // on the right.
      const std::int64_t x = MaxInt(geo_.content_left, geo_.ContentRight() - w);
      const std::int64_t y = geo_.page_height - geo_.margin_y - font.height_px;
      pages[k - 1].commands.push_back(TextCmd(x, y, w, std::move(footer), font, false));
    }
  }
  if (geo_.framed) {
    const std::int64_t thickness = MaxInt(1, geo_.dpi_x / 200);
    for (Page& page : pages) {
      page.commands.push_back(RectCmd(DrawCmdKind::StrokeRect, geo_.offset, geo_.margin_y / 2,
                                      geo_.paper_width, geo_.frame_height, thickness));
    }
  }
  return pages;
}

}  // namespace tarnwick::layout
