/*
 * Walks the copies of a document and turns their operations into drawing commands. PlaceOp picks a
 * handler by type; text, columns, dividers and spacers are laid out here, while barcodes, QR codes
 * and pictures go to their own placers. The text and column handlers compute a block, check the
 * budget, ensure room, read the cursor, emit in painting order and advance by that same block.
 * Handlers return nothing, so PlanDocument looks at the budget after each operation and turns a
 * refusal into the error. One budget spans the copies, whereas each copy has its own CopyLayout.
 */
#include "layout/planner.h"

#include <algorithm>
#include <string>
#include <utility>

#include "base/text.h"
#include "layout/measure.h"
#include "layout/placement.h"
#include "layout/wrap.h"

namespace tarnwick::layout {

using document::NormalizedDocument;
using document::OpBarcode;
using document::OpColumns;
using document::OpDivider;
using document::OpFeedCut;
using document::OpImage;
using document::OpQr;
using document::OpSpacer;
using document::OpText;
using document::OpUnknown;
using document::Overloaded;
using document::PrintCopy;
using document::PrintOp;
using document::RulePattern;

namespace {

// A "stars" rule on an absurdly wide band is cut here instead of building a gigantic string.
constexpr std::int64_t kMaxStars = 10000;

void PlaceText(const OpText& op, CopyLayout& out) {
  const Geometry& g = out.Geo();
  const FontSpec font = FontForScale(g.line_height, op.scale, op.bold, op.underline);
  const bool padded = op.invert || op.box;
  // Padding belongs to the black band or the outline; plain text wraps at the full content width.
  const std::int64_t pad_x = padded ? g.PadX() : 0;
  const std::int64_t pad_y = padded ? g.PadY() : 0;
  std::int64_t wrap_width = g.content_width - 2 * pad_x;
  if (wrap_width < 40) wrap_width = g.content_width;

  // The cost of wrapping is charged first, with the same arguments, so an oversized text is
  // refused before the work is done.
  if (!out.Budget().TakeWrap(WrapMeasureSteps(op.text, wrap_width, font, out.Measurer()))) return;
  std::vector<std::string> lines = WrapByPixelWidth(op.text, wrap_width, font, out.Measurer());
  if (lines.empty()) return;
  // The band or outline is one command on top of the lines.
  if (!out.Budget().Fits(static_cast<std::int64_t>(lines.size()) + (padded ? 1 : 0))) return;

  const std::int64_t step = font.height_px + g.gap;
  // Each line brings its own gap, and the last one falls outside the band. Two lines of 24 dots
  // with a gap of 4 and a vertical padding of 6 give a block of 68 and a band of 64.
  const std::int64_t block = 2 * pad_y + static_cast<std::int64_t>(lines.size()) * step;
  const std::int64_t band = block - g.gap;
  out.EnsureRoom(block);
  const std::int64_t top = out.Cursor();
  // Emitted before the text because writers paint in order and a later band would cover the lines.
  // Invert wins when box is set too.
  if (op.invert) {
    out.Emit(RectCmd(DrawCmdKind::FillRect, g.content_left, top, g.content_width, band, 0));
  } else if (op.box) {
    // 2 dots at 203 dpi, 6 at 600.
    const std::int64_t outline = MaxInt(2, g.dpi_x / 100);
    out.Emit(RectCmd(DrawCmdKind::StrokeRect, g.content_left, top, g.content_width, band, outline));
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::int64_t y = top + pad_y + static_cast<std::int64_t>(i) * step;
    // Must be measured before the string is moved into its command below.
    const std::int64_t w = out.Measurer().MeasureWidth(lines[i], font);
    const std::int64_t x = AlignX(op.align, g.content_left + pad_x, wrap_width, w);
    out.Emit(TextCmd(x, y, w, std::move(lines[i]), font, op.invert));
  }
  out.Advance(block);
}

void PlaceColumns(const OpColumns& op, CopyLayout& out) {
  const Geometry& g = out.Geo();
  const FontSpec font = FontForScale(g.line_height, op.scale, op.bold, op.underline);
  const std::int64_t pad_x = op.invert ? g.PadX() : 0;
  const std::int64_t pad_y = op.invert ? g.PadY() : 0;
  // On paper narrower than its own padding the row has no inner width rather than a negative one.
  const std::int64_t inner = MaxInt(0, g.content_width - 2 * pad_x);
  const std::int64_t column_gap = MaxInt(8, g.line_height / 2);

  const std::string right = text::Trim(op.right);
  const std::int64_t right_measured = right.empty() ? 0 : out.Measurer().MeasureWidth(right, font);
  // For the split the right text counts for at most half the row, so a long one cannot squeeze out
  // the left. With an inner width of 600, a right text of 400 and a gap of 12, the left gets 600 -
  // 300 - 12 = 288, above its floor of 200.
  const std::int64_t right_layout = right.empty() ? 0 : std::min(right_measured, inner / 2);
  const std::int64_t left_width =
      right_layout < 1 ? inner : MaxInt(inner / 3, inner - right_layout - column_gap);

  if (!out.Budget().TakeWrap(WrapMeasureSteps(op.left, left_width, font, out.Measurer()))) return;
  std::vector<std::string> lines = WrapByPixelWidth(op.left, left_width, font, out.Measurer());
  // An empty left text still makes one row: the right text is drawn with the first line, and the
  // row keeps its height.
  if (lines.empty()) lines.emplace_back();
  // Counts what the code below emits: the non-empty left lines, the right text and the band.
  const auto drawn = std::count_if(lines.begin(), lines.end(),
                                   [](const std::string& line) { return !line.empty(); }) +
                     (right.empty() ? 0 : 1) + (op.invert ? 1 : 0);
  if (!out.Budget().Fits(drawn)) return;

  const std::int64_t step = font.height_px + g.gap;
  const std::int64_t block = 2 * pad_y + static_cast<std::int64_t>(lines.size()) * step;
  const std::int64_t band = block - g.gap;
  out.EnsureRoom(block);
  const std::int64_t top = out.Cursor();
  if (op.invert) {
    out.Emit(RectCmd(DrawCmdKind::FillRect, g.content_left, top, g.content_width, band, 0));
  }
  const std::int64_t left = g.content_left + pad_x;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::int64_t y = top + pad_y + static_cast<std::int64_t>(i) * step;
    if (!lines[i].empty())
      out.Emit(TextCmd(left, y, left_width, std::move(lines[i]), font, op.invert));
    if (i == 0 && !right.empty()) {
      // Uses the measured width, not the halved one, so the text ends at the right edge. A text
      // wider than the row starts at the left edge instead.
      const std::int64_t x = MaxInt(left, left + inner - right_measured);
      out.Emit(TextCmd(x, y, right_measured, right, font, op.invert));
    }
  }
  out.Advance(block);
}

void PlaceDivider(const OpDivider& op, CopyLayout& out) {
  const Geometry& g = out.Geo();
  const std::int64_t height = g.line_height / 2;
  out.EnsureRoom(height);
  const std::int64_t centre = out.Cursor() + height / 2;
  // 1 dot at 203 dpi and 4 at 600; a solid rule is raised to at least 2.
  const std::int64_t t = MaxInt(1, g.dpi_y / 150);
  if (op.pattern == RulePattern::Solid) {
    out.Emit(LineCmd(g.content_left, centre, g.ContentRight(), MaxInt(2, t), false));
  } else if (op.pattern == RulePattern::Double) {
    // With t at 1 the two lines sit one dot above and one dot below the centre, leaving a dot
    // between them.
    const std::int64_t offset = MaxInt(2, 2 * t) / 2;
    out.Emit(LineCmd(g.content_left, centre - offset, g.ContentRight(), t, false));
    out.Emit(LineCmd(g.content_left, centre + offset, g.ContentRight(), t, false));
  } else if (op.pattern == RulePattern::Stars) {
    const FontSpec font{.height_px = g.line_height};
    // At least 1, since it is the divisor on the next line.
    const std::int64_t star = MaxInt(1, out.Measurer().MeasureWidth("* ", font));
    const std::int64_t count = std::clamp(g.content_width / star, std::int64_t{4}, kMaxStars);
    // One command plus the length of its text: the stars and the spaces between them, so 4 stars
    // are 7 characters.
    if (!out.Budget().Fits(1, 2 * count - 1)) return;
    std::string stars;
    stars.reserve(static_cast<std::size_t>(2 * count));
    for (std::int64_t i = 0; i < count; ++i) stars += "* ";
    // Drops the trailing space, which brings the length to the 2 * count - 1 checked above.
    stars.pop_back();
    out.Emit(TextCmd(g.content_left, out.Cursor(), g.content_width, std::move(stars), font, false));
  } else {
    // Whatever pattern remains is drawn as a dashed line.
    out.Emit(LineCmd(g.content_left, centre, g.ContentRight(), t, true));
  }
  out.Advance(height + g.gap);
}

void PlaceSpacer(const OpSpacer& op, CopyLayout& out) {
  // Blank space at the top of a page is dropped, so a spacer there does not push the content down.
  if (out.AtTop()) return;
  const Geometry& g = out.Geo();
  const std::int64_t step = g.line_height / 2 + g.gap;
  // 0 lines count as 1 and 9 as 5. With a line height of 24 and a gap of 4 a step is 16 dots, so a
  // spacer takes 16 to 80.
  out.Advance(std::clamp(op.lines, std::int64_t{1}, std::int64_t{5}) * step);
}

void PlaceOp(const PrintOp& op, const PictureSource& pictures, CopyLayout& out) {
  // There is no catch-all handler, so a new operation type does not compile until it gets one
  // here.
  std::visit(Overloaded{
                 [&](const OpText& o) { PlaceText(o, out); },
                 [&](const OpColumns& o) { PlaceColumns(o, out); },
                 [&](const OpDivider& o) { PlaceDivider(o, out); },
                 [&](const OpSpacer& o) { PlaceSpacer(o, out); },
                 [&](const OpBarcode& o) { PlaceBarcode(o, out); },
                 [&](const OpQr& o) { PlaceQr(o, out); },
                 [&](const OpImage& o) { PlaceImage(o, pictures, out); },
                 // A cut and unknown operations take no room on a page.
                 [](const OpFeedCut&) {},
                 [](const OpUnknown&) {},
             },
             op);
}

}  // namespace

Result<std::vector<Page>> PlanDocument(std::int64_t dpi_x, std::int64_t dpi_y,
                                       std::int64_t page_width, std::int64_t page_height,
                                       PaperFeed feed, const TextMeasurer& measurer,
                                       const PictureSource& pictures, const NormalizedDocument& doc,
                                       const DocumentLimits& limits) {
  const Geometry geo = ComputeGeometry(dpi_x, dpi_y, page_width, page_height, feed, doc.Paper());
  // Static because `copies` may refer to it for the rest of the call. It lets a document without
  // copies go through the same loop and yield a page.
  static const std::vector<PrintCopy> kOneBlankCopy = {PrintCopy{.copy_index = 1, .ops = {}}};
  const std::vector<PrintCopy>& copies = doc.Copies().empty() ? kOneBlankCopy : doc.Copies();

  // Created outside the loop, so the limits hold for the document as a whole and not per copy.
  DocumentBudget budget(limits);
  std::vector<Page> pages;
  for (std::size_t i = 0; i < copies.size(); ++i) {
    const PrintCopy& copy = copies[i];
    // A number below 1 is replaced by the position: a second copy with index 0 becomes 2.
    const std::int64_t index =
        copy.copy_index >= 1 ? copy.copy_index : static_cast<std::int64_t>(i) + 1;
    CopyLayout layout(geo, measurer, budget, index);
    for (const PrintOp& op : copy.ops) {
      PlaceOp(op, pictures, layout);
      // A handler that hits a limit just returns, so this is where planning stops. The pages
      // gathered so far are dropped with the error.
      if (budget.Failed()) return std::unexpected(budget.Failure());
    }
    // Finish is called on an rvalue and uses the layout up, so it has to come after the last
    // operation.
    for (Page& page : std::move(layout).Finish()) pages.push_back(std::move(page));
    // Asked again because Finish runs after the last check in the loop above.
    if (budget.Failed()) return std::unexpected(budget.Failure());
  }
  return pages;
}

}  // namespace tarnwick::layout
