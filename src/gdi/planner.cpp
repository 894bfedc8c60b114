/*
 * Lays a document out into pages of draw commands measured in device dots. PlanDocument normalises
 * the paper settings, derives one Geometry from them and gives each copy its own CopyLayout, to
 * which placeOp hands the copy's operations in order. The functions that draw work out a block's
 * size, call ensureRoom, read the cursor, emit commands and advance. Footers and frames are added
 * in finish(), since the page total is unknown before. All copies share one DocumentBudget, and
 * because the placing functions return nothing, its failure state is what ends a plan early.
 */
#include "gdi/planner.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>
#include <utility>

#include "base/text.h"
#include "gdi/measure.h"
#include "gdi/placement.h"
#include "gdi/wrap.h"

namespace tarnwick::gdi {
namespace {

constexpr std::int64_t kDefaultDPI = 203;
// Resolutions beyond this are nonsense; the cap keeps every derived size far from overflow.
constexpr std::int64_t kMaxDPI = std::int64_t{1} << 20;
// A "stars" rule on an absurdly wide band is cut here instead of building a gigantic string.
constexpr std::int64_t kMaxStars = 10000;

// Halves go away from zero, so 2.5 gives 3. The value must fit in 64 bits, because the cast is
// undefined beyond that; the caps on the resolution and the sizes serve this.
std::int64_t roundHalfAway(double v) { return static_cast<std::int64_t>(std::round(v)); }

// The height is the font's. The width is the caller's choice: a measured text width, or the width
// of the column or band the text stands in.
DrawCmd textCmd(std::int64_t x, std::int64_t y, std::int64_t w, std::string line, FontSpec font,
                bool invert) {
  DrawCmd c;
  c.Kind = DrawCmdKind::Text;
  c.X = x;
  c.Y = y;
  c.W = w;
  c.H = font.HeightPx;
  c.Text = std::move(line);
  c.Font = font;
  c.Invert = invert;
  return c;
}

DrawCmd rectCmd(DrawCmdKind kind, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h,
                std::int64_t thickness) {
  DrawCmd c;
  c.Kind = kind;
  c.X = x;
  c.Y = y;
  c.W = w;
  c.H = h;
  c.Thickness = thickness;
  return c;
}

// Both ends share y, so the line is horizontal. W and H stay at their defaults; the end point is
// in X2 and Y2.
DrawCmd lineCmd(std::int64_t x, std::int64_t y, std::int64_t x2, std::int64_t thickness,
                bool dashed) {
  DrawCmd c;
  c.Kind = DrawCmdKind::Line;
  c.X = x;
  c.Y = y;
  c.X2 = x2;
  c.Y2 = y;
  c.Thickness = thickness;
  c.Dashed = dashed;
  return c;
}

// Wraps the text, then places the lines as one block that is not split across pages. Invert and
// Box add padding and a rectangle behind or around the lines.
void placeText(const IROp& op, CopyLayout& out) {
  const Geometry& g = out.geo();
  const FontSpec font = fontForScale(g.line_height, op.Scale, op.Bold, op.Underline);
  const bool padded = op.Invert || op.Box;
  const std::int64_t pad_x = padded ? g.pad_x() : 0;
  const std::int64_t pad_y = padded ? g.pad_y() : 0;
  std::int64_t wrap_width = g.content_width - 2 * pad_x;
  // With less than 40 dots between the paddings hardly a word would fit on a line, so the text is
  // wrapped to the whole band instead.
  if (wrap_width < 40) wrap_width = g.content_width;

  // The wrapping work is charged before it is done. Charged afterwards, a huge text would already
  // have cost the time the limit is there to bound.
  if (!out.budget().TakeWrap(wrapMeasureSteps(op.Text, wrap_width, font, out.measurer()))) return;
  std::vector<std::string> lines = wrapByPixelWidth(op.Text, wrap_width, font, out.measurer());
  // Blank text has no lines and takes no room, so it does not move the cursor or open a page.
  if (lines.empty()) return;
  if (!out.budget().Fits(static_cast<std::int64_t>(lines.size()) + (padded ? 1 : 0))) return;

  const std::int64_t step = font.HeightPx + g.gap;
  const std::int64_t block = 2 * pad_y + static_cast<std::int64_t>(lines.size()) * step;
  // The block is what the cursor advances by, the band what is painted. One line of 24 with a gap
  // of 4 and a vertical padding of 6 gives a block of 12 + 28 = 40 and a band of 36.
  const std::int64_t band = block - g.gap;
  out.ensureRoom(block);
  // Read after ensureRoom, which may have opened a page and put the cursor back at the top margin.
  const std::int64_t top = out.cursor();
  // The band comes before the lines so that they are painted over it. Invert wins when both flags
  // are set.
  if (op.Invert) {
    out.emit(rectCmd(DrawCmdKind::FillRect, g.content_left, top, g.content_width, band, 0));
  } else if (op.Box) {
    const std::int64_t outline = maxInt(2, g.dpi_x / 100);
    out.emit(rectCmd(DrawCmdKind::StrokeRect, g.content_left, top, g.content_width, band, outline));
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::int64_t y = top + pad_y + static_cast<std::int64_t>(i) * step;
    // Must be measured before the line is moved into its command below.
    const std::int64_t w = out.measurer().MeasureWidth(lines[i], font);
    const std::int64_t x = alignX(op.Align, g.content_left + pad_x, wrap_width, w);
    out.emit(textCmd(x, y, w, std::move(lines[i]), font, op.Invert));
  }
  out.advance(block);
}

// Places a left text that wraps and a right text that stays on the first line. Both texts count
// into one block, so a page break moves the whole row.
void placeColumns(const IROp& op, CopyLayout& out) {
  const Geometry& g = out.geo();
  const FontSpec font = fontForScale(g.line_height, op.Scale, op.Bold, op.Underline);
  const std::int64_t pad_x = op.Invert ? g.pad_x() : 0;
  const std::int64_t pad_y = op.Invert ? g.pad_y() : 0;
  // On paper narrower than its own padding the row has no inner width rather than a negative one.
  const std::int64_t inner = maxInt(0, g.content_width - 2 * pad_x);
  const std::int64_t column_gap = maxInt(8, g.line_height / 2);

  const std::string right = text::Trim(op.Right);
  const std::int64_t right_measured = right.empty() ? 0 : out.measurer().MeasureWidth(right, font);
  // The right column claims at most half the row, but its text is neither cut nor wrapped. With an
  // inner width of 767 and a right text of 787, it claims 383, and the left column gets 767 - 383
  // - 12 = 372.
  const std::int64_t right_layout = right.empty() ? 0 : std::min(right_measured, inner / 2);
  // The left column keeps at least a third of the row. With an inner width of 30, a right column
  // of 15 and a gap of 12, 3 dots would remain, so it gets 10.
  const std::int64_t left_width =
      right_layout < 1 ? inner : maxInt(inner / 3, inner - right_layout - column_gap);

  if (!out.budget().TakeWrap(wrapMeasureSteps(op.Left, left_width, font, out.measurer()))) return;
  std::vector<std::string> lines = wrapByPixelWidth(op.Left, left_width, font, out.measurer());
  if (lines.empty()) lines.emplace_back();
  // Counts what the loop below emits: empty lines produce no command, the right text and the band
  // one each.
  const auto drawn = std::count_if(lines.begin(), lines.end(),
                                   [](const std::string& line) { return !line.empty(); }) +
                     (right.empty() ? 0 : 1) + (op.Invert ? 1 : 0);
  if (!out.budget().Fits(drawn)) return;

  const std::int64_t step = font.HeightPx + g.gap;
  const std::int64_t block = 2 * pad_y + static_cast<std::int64_t>(lines.size()) * step;
  const std::int64_t band = block - g.gap;
  out.ensureRoom(block);
  const std::int64_t top = out.cursor();
  if (op.Invert) {
    out.emit(rectCmd(DrawCmdKind::FillRect, g.content_left, top, g.content_width, band, 0));
  }
  const std::int64_t left = g.content_left + pad_x;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::int64_t y = top + pad_y + static_cast<std::int64_t>(i) * step;
    if (!lines[i].empty())
      out.emit(textCmd(left, y, left_width, std::move(lines[i]), font, op.Invert));
    if (i == 0 && !right.empty()) {
      // The right text ends at the inner edge. One wider than the row starts at the left edge, not
      // before it.
      const std::int64_t x = maxInt(left, left + inner - right_measured);
      out.emit(textCmd(x, y, right_measured, right, font, op.Invert));
    }
  }
  out.advance(block);
}

void placeDivider(const IROp& op, CopyLayout& out) {
  const Geometry& g = out.geo();
  const std::int64_t height = g.line_height / 2;
  out.ensureRoom(height);
  const std::int64_t centre = out.cursor() + height / 2;
  // One dot at 203 dpi, 4 at 600 dpi. The solid rule is at least 2 dots thick.
  const std::int64_t t = maxInt(1, g.dpi_y / 150);
  if (op.Pattern == "solid") {
    out.emit(lineCmd(g.content_left, centre, g.content_right(), maxInt(2, t), false));
  } else if (op.Pattern == "double") {
    // The two rules lie this far above and below the centre: 1 dot for a thickness of 1, which
    // leaves a clear dot between them, and 4 dots for a thickness of 4.
    const std::int64_t offset = maxInt(2, 2 * t) / 2;
    out.emit(lineCmd(g.content_left, centre - offset, g.content_right(), t, false));
    out.emit(lineCmd(g.content_left, centre + offset, g.content_right(), t, false));
  } else if (op.Pattern == "stars") {
    const FontSpec font{.HeightPx = g.line_height};
    const std::int64_t star = maxInt(1, out.measurer().MeasureWidth("* ", font));
    // A band of 607 dots and a star step of 19 give 31 stars. The lower bound of 4 also holds on a
    // band too narrow for them.
    const std::int64_t count = std::clamp(g.content_width / star, std::int64_t{4}, kMaxStars);
    // The characters are charged along with the command, before the string is built. 31 stars make
    // 61 characters, as the last blank is dropped below.
    if (!out.budget().Fits(1, 2 * count - 1)) return;
    std::string stars;
    stars.reserve(static_cast<std::size_t>(2 * count));
    for (std::int64_t i = 0; i < count; ++i) stars += "* ";
    stars.pop_back();
    out.emit(textCmd(g.content_left, out.cursor(), g.content_width, std::move(stars), font, false));
  } else {
    // An empty or unknown pattern is drawn dashed, and so is "Solid", because the comparison minds
    // case.
    out.emit(lineCmd(g.content_left, centre, g.content_right(), t, true));
  }
  out.advance(height + g.gap);
}

// Moves the cursor without a room check. It may pass the bottom limit; the next block then opens a
// page and starts at its top, so the rest of the space is not carried over. With a line height of
// 24 a step is 16 dots, so 3 lines give 48 and 9 are clamped to 80.
void placeSpacer(const IROp& op, CopyLayout& out) {
  if (out.atTop()) return;
  const Geometry& g = out.geo();
  const std::int64_t step = g.line_height / 2 + g.gap;
  out.advance(std::clamp(op.Lines, std::int64_t{1}, std::int64_t{5}) * step);
}

// Names are matched exactly, so "Text" counts as unknown.
void placeOp(const IROp& op, const PictureSource& pictures, CopyLayout& out) {
  if (op.Op == "text") return placeText(op, out);
  if (op.Op == "columns") return placeColumns(op, out);
  if (op.Op == "divider") return placeDivider(op, out);
  if (op.Op == "spacer") return placeSpacer(op, out);
  if (op.Op == "barcode") return placeBarcode(op, out);
  if (op.Op == "qr") return placeQR(op, out);
  if (op.Op == "image") return placeImage(op, pictures, out);
  // "feed_cut" and unknown operations take no room on a page.
}

}  // namespace

// Derives every size the planner needs, in dots. The document must already have normalised paper
// settings. A resolution, width or height below 1 means "not given" and is filled in from the
// other axis, the paper or a default.
Geometry computeGeometry(std::int64_t dpi_x, std::int64_t dpi_y, std::int64_t page_width,
                         std::int64_t page_height, PaperFeed feed, const Document& doc) {
  Geometry g;
  g.dpi_x = dpi_x < 1 ? kDefaultDPI : std::min(dpi_x, kMaxDPI);
  g.dpi_y = dpi_y < 1 ? g.dpi_x : std::min(dpi_y, kMaxDPI);
  const bool has_height = doc.PaperHeightMM > 0;
  g.page_width =
      page_width < 1 ? mmToPx(doc.PaperWidthMM, g.dpi_x) : std::min(page_width, kMaxDots);
  // The caller's height wins, then the document's, then 297 mm, which is 2374 dots at 203 dpi.
  g.page_height = page_height >= 1 ? std::min(page_height, kMaxDots)
                  : has_height     ? mmToPx(doc.PaperHeightMM, g.dpi_y)
                                   : mmToPx(297, g.dpi_y);
  g.continuous = feed == PaperFeed::Continuous;

  g.paper_width = mmToPx(doc.PaperWidthMM, g.dpi_x);
  std::int64_t layout_width = g.page_width;
  // A page more than a quarter wider than the paper gets the layout centred and framed. Paper of
  // 464 dots on a page of 2000 is shifted by 768; a page of 580, exactly 1.25 times as wide, is
  // not framed.
  if (g.paper_width >= 1 &&
      static_cast<double>(g.page_width) > 1.25 * static_cast<double>(g.paper_width)) {
    g.offset = (g.page_width - g.paper_width) / 2;
    layout_width = g.paper_width;
    g.framed = true;
  }

  g.margin_x = mmToPx(doc.MarginMM, g.dpi_x);
  g.margin_y = mmToPx(doc.MarginMM, g.dpi_y);
  // Side margins are given up when they would leave less than 100 dots: 96 dots with margins of 16
  // would leave 64, so all 96 are used.
  if (layout_width - 2 * g.margin_x < 100) {
    g.content_width = layout_width;
    g.content_left = g.offset;
  } else {
    g.content_width = layout_width - 2 * g.margin_x;
    g.content_left = g.offset + g.margin_x;
  }

  // A font size of 12 gives 8.64 points and 24 dots at 203 dpi. On 58 mm paper the same 8.64 is
  // over 8.5 and drops to 8 points, which is 23 dots.
  double points = 0.72 * static_cast<double>(doc.FontSizePx);
  if (doc.PaperSize == "4x6in" && points < 8.5) points = 8.5;
  if (doc.PaperSize == "58mm" && points > 8.5) points = 8;
  g.line_height = maxInt(14, roundHalfAway(points * static_cast<double>(g.dpi_y) / 72));
  g.gap = maxInt(3, g.line_height / 5);

  if (g.continuous) {
    g.bottom_limit = g.page_height - g.margin_y;
  } else {
    // Keeps the content clear of the footer line. A page of 1215 dots with margins of 24, a line
    // of 24 and gaps of 4 ends its content at 1159.
    g.bottom_limit = g.page_height - g.margin_y - g.line_height - 2 * g.gap;
    // A page too short for a footer and four lines gives up the footer's room.
    if (g.margin_y + 4 * g.line_height >= g.bottom_limit)
      g.bottom_limit = g.page_height - g.margin_y;
  }

  g.frame_height = g.page_height - 2 * g.margin_y;
  if (has_height) g.frame_height = std::min(g.frame_height, mmToPx(doc.PaperHeightMM, g.dpi_y));
  return g;
}

// One layout serves one copy, so page numbers start at 1 again for each, while the budget passed
// in runs on through the whole document.
CopyLayout::CopyLayout(const Geometry& geo, const TextMeasurer& measurer, DocumentBudget& budget,
                       std::int64_t copy_index)
    : geo_(geo),
      measurer_(measurer),
      budget_(budget),
      copy_index_(copy_index),
      cursor_(geo.margin_y) {
  current_.CopyIndex = copy_index_;
  current_.PageIndex = 1;
}

// Closes the page when a block of this height would pass the bottom limit. With a limit of 1159, a
// line step of 28 fits at 1116 (1144) but not at 1144 (1172). At the top of a page the block is
// placed even if it is too tall, since a fresh page would give it no more room.
void CopyLayout::ensureRoom(std::int64_t height) {
  if (geo_.continuous || atTop() || geo_.bottom_limit >= cursor_ + height) return;
  budget_.TakePage();  // a closed page is always kept
  closed_.push_back(std::move(current_));
  // The move left the old page in an unspecified state, so a new one replaces it before anything
  // is added.
  current_ = Page{};
  current_.CopyIndex = copy_index_;
  current_.PageIndex = static_cast<std::int64_t>(closed_.size()) + 1;
  cursor_ = geo_.margin_y;
}

void CopyLayout::reserve(std::size_t count) {
  std::vector<DrawCmd>& commands = current_.Commands;
  const std::size_t needed = commands.size() + count;
  // Rounding up to a power of two keeps growth geometric: 100 commands plus 31 reserve 256.
  // Reserving the exact number for each symbol could copy the whole list every time.
  if (needed > commands.capacity()) commands.reserve(std::bit_ceil(needed));
}

// Callable on an rvalue only, because it moves the pages out and leaves the layout spent.
std::vector<Page> CopyLayout::finish() && {
  std::vector<Page> pages = std::move(closed_);
  // A last page opened by a room check but left without commands is dropped. A copy with no other
  // page keeps its blank one, so each copy gives at least one page.
  if (!current_.Commands.empty() || pages.empty()) {
    // ensureRoom counted the closed pages, and the last one is counted here, so each page kept is
    // counted once.
    budget_.TakePage();
    pages.push_back(std::move(current_));
  }

  const auto total = static_cast<std::int64_t>(pages.size());
  const bool footers = !geo_.continuous && total > 1;
  // Footers and frames are counted as they are added, like every other command.
  if (!budget_.Take((footers ? total : 0) + (geo_.framed ? total : 0), 0)) return pages;
  if (footers) {
    const FontSpec font{.HeightPx = maxInt(12, static_cast<std::int64_t>(
                                                   0.8 * static_cast<double>(geo_.line_height)))};
    for (std::int64_t k = 1; k <= total; ++k) {
      std::string footer = formatPageFooter(k, total);
      const std::int64_t w = measurer_.MeasureWidth(footer, font);
      const std::int64_t x = maxInt(geo_.content_left, geo_.content_right() - w);
      // The footer stands on the bottom margin: 1215 - 24 - 19 = 1172, below the content limit of
      // 1159.
      const std::int64_t y = geo_.page_height - geo_.margin_y - font.HeightPx;
      pages[k - 1].Commands.push_back(textCmd(x, y, w, std::move(footer), font, false));
    }
  }
  if (geo_.framed) {
    const std::int64_t thickness = maxInt(1, geo_.dpi_x / 200);
    for (Page& page : pages) {
      // The frame follows the paper's edges sideways, not the content's, and starts halfway into
      // the top margin. It comes after the footer, so it is the page's last command.
      page.Commands.push_back(rectCmd(DrawCmdKind::StrokeRect, geo_.offset, geo_.margin_y / 2,
                                      geo_.paper_width, geo_.frame_height, thickness));
    }
  }
  return pages;
}

// Returns the pages of all copies in order, or the budget's error; no partial plan is returned. A
// document without copies is planned as one blank copy.
Result<std::vector<Page>> PlanDocument(std::int64_t dpi_x, std::int64_t dpi_y,
                                       std::int64_t page_width, std::int64_t page_height,
                                       PaperFeed feed, const TextMeasurer& measurer,
                                       const PictureSource& pictures, const Document& doc,
                                       const DocumentLimits& limits) {
  // Only the paper settings are normalised; the operations are read where they are.
  const Document paper = NormalizePaper(doc);
  const Geometry geo = computeGeometry(dpi_x, dpi_y, page_width, page_height, feed, paper);
  // Static so that the reference below can point at it or at the document's own list without
  // copying the operations.
  static const std::vector<IRCopy> kOneBlankCopy = {IRCopy{.CopyIndex = 1, .Ops = {}}};
  const std::vector<IRCopy>& copies = doc.Copies.empty() ? kOneBlankCopy : doc.Copies;

  DocumentBudget budget(limits);
  std::vector<Page> pages;
  for (std::size_t i = 0; i < copies.size(); ++i) {
    const IRCopy& copy = copies[i];
    // An index below 1 is replaced by the copy's position: 7, 0, -2 become 7, 2, 3. Given indexes
    // are kept as they are, even when two are equal.
    const std::int64_t index =
        copy.CopyIndex >= 1 ? copy.CopyIndex : static_cast<std::int64_t>(i) + 1;
    CopyLayout layout(geo, measurer, budget, index);
    for (const IROp& op : copy.Ops) {
      placeOp(op, pictures, layout);
      // Checked after each operation, so a document over its limits stops there instead of working
      // through the rest.
      if (budget.Failed()) return std::unexpected(budget.error());
    }
    for (Page& page : std::move(layout).finish()) pages.push_back(std::move(page));
    // finish() charges the last page, the footers and the frames, so the budget can still fail
    // after the last operation.
    if (budget.Failed()) return std::unexpected(budget.error());
  }
  return pages;
}

}  // namespace tarnwick::gdi
