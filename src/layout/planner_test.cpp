/*
 * Checks the page planner by giving it small documents and comparing the draw commands it returns,
 * dot for dot. A typical case builds a Document with TextOp and WithOps, sends it through Plan,
 * which normalizes it and plans at 203 dpi, and compares the commands with ones built by Text,
 * Rect and Line. Many expected numbers rest on shared sizes: a 24-dot body line plus a 4-dot gap
 * makes the 28-dot step, and content starts 16 dots in on a roll and 24 on a label. Cases that
 * need another page size, feed, picture source or command limit call PlanDocument directly.
 */
#include "layout/planner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "layout/measure.h"

// Cases name only the fields they set; the rest keep their zero values on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace tarnwick::layout {

using document::BuildLocalTestDocument;
using document::Document;
using document::IRCopy;
using document::IROp;
using document::Normalize;
using document::NormalizedDocument;
using images::GreyBitmap;

// "text", "fill_rect", "stroke_rect", "line" or "bitmap".
static std::string_view KindName(DrawCmdKind kind) {
  // There is no default label, so a compiler that warns about unhandled enumerators can point at a
  // kind that is added to the enum but not here.
  switch (kind) {
    case DrawCmdKind::Text:
      return "text";
    case DrawCmdKind::FillRect:
      return "fill_rect";
    case DrawCmdKind::StrokeRect:
      return "stroke_rect";
    case DrawCmdKind::Line:
      return "line";
    case DrawCmdKind::Bitmap:
      return "bitmap";
  }
  return "text";
}

// GoogleTest finds this printer by argument-dependent lookup, so it must stay in DrawCmd's own
// namespace; inside the unnamed namespace below it would not be found and failures would show raw
// bytes or a default form. The bitmap of a command is not printed.
void PrintTo(const DrawCmd& c, std::ostream* os) {
  *os << KindName(c.kind) << " (" << c.x << "," << c.y << ") " << c.w << "x" << c.h << " to ("
      << c.x2 << "," << c.y2 << ") t" << c.thickness << (c.dashed ? " dashed" : "") << " \""
      << c.text << "\" font " << c.font.height_px << (c.font.bold ? "b" : "")
      << (c.font.mono ? "m" : "") << (c.font.underline ? "u" : "") << (c.invert ? " inv" : "");
}

namespace {

IROp TextOp(std::string text, std::string align = "left") {
  return IROp{.op = "text", .text = std::move(text), .align = std::move(align)};
}

// The document gets a single copy with index 1. Cases about copies or paper sizes change the
// returned document before planning it.
Document WithOps(std::string paper, std::vector<IROp> ops) {
  Document doc{.paper_size = std::move(paper)};
  doc.copies.push_back(IRCopy{.copy_index = 1, .ops = std::move(ops)});
  return doc;
}

// As the PDF renderer plans: 203 dpi, the paper's own width, continuous without a page height.
std::vector<Page> Plan(const Document& doc) {
  const NormalizedDocument n = Normalize(doc);
  // Paper with a height is cut into pages, so 4x6in cases get page breaks and footers, while 80mm
  // cases without a height run on as one long page.
  const PaperFeed feed = n.Paper().paper_height_mm > 0 ? PaperFeed::Pages : PaperFeed::Continuous;
  // Zero for the page width and height leaves both to the paper. The empty braces stand where a
  // picture source goes, so cases with image operations call PlanDocument themselves.
  return PlanDocument(203, 203, 0, 0, feed, DefaultMeasurer(), {}, n).value();
}

// The expected height is the font size, not the 28-dot line step. The width is passed in because
// it comes from the measurer: "Printer:" is 81 dots wide at size 24.
DrawCmd Text(std::int64_t x, std::int64_t y, std::int64_t w, std::string s, FontSpec font,
             bool invert = false) {
  return DrawCmd{.kind = DrawCmdKind::Text,
                 .x = x,
                 .y = y,
                 .w = w,
                 .h = font.height_px,
                 .text = std::move(s),
                 .font = font,
                 .invert = invert};
}

DrawCmd Rect(DrawCmdKind kind, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h,
             std::int64_t thickness = 0) {
  return DrawCmd{.kind = kind, .x = x, .y = y, .w = w, .h = h, .thickness = thickness};
}

// Horizontal rules only: y2 repeats y, and x2 is the absolute right end rather than a length, so w
// and h stay zero. A full rule on 80 mm paper runs from 16 to 16 + 607 = 623.
DrawCmd Line(std::int64_t x, std::int64_t y, std::int64_t x2, std::int64_t t, bool dashed) {
  return DrawCmd{.kind = DrawCmdKind::Line,
                 .x = x,
                 .y = y,
                 .x2 = x2,
                 .y2 = y,
                 .thickness = t,
                 .dashed = dashed};
}

constexpr FontSpec kBody{.height_px = 24};
constexpr FontSpec kBold{.height_px = 24, .bold = true};
constexpr FontSpec kFooter{.height_px = 19};

TEST(PlannerHelpers, ConvertAlignAndNumber) {
  // Millimetres become dots as mm x dpi / 25.4, rounded to nearest: 58 x 203 / 25.4 = 463.5, so
  // 464. Negative lengths give 0, and a product that would overflow ends at kMaxDots instead of
  // wrapping.
  struct MM {
    std::int64_t mm, dpi, px;
  } mms[] = {{80, 203, 639},   {2, 203, 16},
             {3, 203, 24},     {102, 203, 815},
             {152, 203, 1215}, {900, 203, 7193},
             {58, 203, 464},   {0, 203, 0},
             {-5, 203, 0},     {std::numeric_limits<std::int64_t>::max(), 203, kMaxDots}};
  for (const auto& c : mms) {
    SCOPED_TRACE(c.mm);
    EXPECT_EQ(MmToPx(c.mm, c.dpi), c.px);
  }
  // Halves round down when centring: (100 - 41) / 2 gives 29, so x is 39. Keywords are
  // case-sensitive, and an unknown or empty one means left. An item wider than the band is pinned
  // to the left edge; right-aligning 140 in 100 would otherwise start at -30.
  struct Align {
    const char* align;
    std::int64_t left, width, item, x;
  } aligns[] = {
      {"left", 10, 100, 40, 10},   {"right", 10, 100, 40, 70},   {"center", 10, 100, 40, 40},
      {"center", 10, 100, 41, 39}, {"Center", 10, 100, 40, 10},  {"", 10, 100, 40, 10},
      {"right", 10, 100, 140, 10}, {"center", 10, 100, 141, 10},
  };
  for (const auto& c : aligns) {
    SCOPED_TRACE(std::string(c.align) + " " + std::to_string(c.item));
    EXPECT_EQ(AlignX(document::ParseKeyword<document::Align>(c.align), c.left, c.width, c.item),
              c.x);
  }
  EXPECT_EQ(FormatPageFooter(2, 3), "Page 2 / 3");
  EXPECT_EQ(KindName(DrawCmdKind::FillRect), "fill_rect");
  EXPECT_EQ(KindName(DrawCmdKind::StrokeRect), "stroke_rect");
  EXPECT_EQ(KindName(DrawCmdKind::Bitmap), "bitmap");
}

TEST(PlannerGeometry, DerivedSizes) {
  // The content width is the page less a margin on both sides: 639 - 2 x 16 = 607. The bottom
  // limit also keeps room for a footer: on the label 1215 - 24 - 32 = 1159. The 15 mm page gives
  // that room up, leaving 120 - 16 = 104.
  struct Case {
    const char* name;
    Document doc;
    std::int64_t page_width, page_height, content_left, content_width, line_height, gap, bottom;
  } cases[] = {
      {"80mm roll", Document{.paper_size = "80mm"}, 639, 2374, 16, 607, 24, 4, 2326},
      {"4x6in label", Document{.paper_size = "4x6in"}, 815, 1215, 24, 767, 24, 4, 1159},
      {"58mm roll", Document{.paper_size = "58mm"}, 464, 2374, 16, 432, 23, 4, 2327},
      // Small print on a label is raised to 8.5 points; large print on 58 mm drops to 8.
      {"4x6in size 8", Document{.paper_size = "4x6in", .font_size_px = 8}, 815, 1215, 24, 767, 24,
       4, 1159},
      {"58mm size 24", Document{.paper_size = "58mm", .font_size_px = 24}, 464, 2374, 16, 432, 23,
       4, 2327},
      // Paper too narrow for margins keeps its whole width.
      {"12 mm", Document{.paper_size = "80mm", .paper_width_mm = 12}, 96, 2374, 0, 96, 24, 4, 2326},
      // A page too short for four lines and a footer gives the footer's room to content.
      {"15 mm tall", Document{.paper_size = "80mm", .paper_height_mm = 15}, 639, 120, 16, 607, 24,
       4, 104},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const NormalizedDocument doc = Normalize(c.doc);
    // Only the resolution is given; the three zeros leave the other numbers to be worked out from
    // the paper. Paper without a height still gets a page here, 2374 dots or 297 mm tall.
    const Geometry g = ComputeGeometry(203, 0, 0, 0, PaperFeed::Pages, doc.Paper());
    EXPECT_EQ(g.page_width, c.page_width);
    EXPECT_EQ(g.page_height, c.page_height);
    EXPECT_EQ(g.content_left, c.content_left);
    EXPECT_EQ(g.content_width, c.content_width);
    EXPECT_EQ(g.line_height, c.line_height);
    EXPECT_EQ(g.gap, c.gap);
    EXPECT_EQ(g.bottom_limit, c.bottom);
    // The page is exactly as wide as the paper, so there is no paper edge to outline; PlannerFrame
    // covers the wide pages.
    EXPECT_FALSE(g.framed);
  }
}

TEST(PlannerText, SingleLineOnRoll) {
  const auto pages = Plan(WithOps("80mm", {TextOp("Printer:")}));
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].copy_index, 1);
  EXPECT_EQ(pages[0].page_index, 1);
  EXPECT_EQ(pages[0].commands, std::vector{Text(16, 16, 81, "Printer:", kBody)});
}

TEST(PlannerText, BlankTextAndSpacerAtTopTakeNoRoom) {
  IROp spacer{.op = "spacer", .lines = 3};
  // Blank text and spacers are skipped while the page is still empty. If the spacer counted, its
  // three 16-dot steps would push the text from y 16 down to 64.
  const auto pages =
      Plan(WithOps("80mm", {TextOp(""), TextOp(" \n\t\n"), spacer, TextOp("Printer:")}));
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].commands, std::vector{Text(16, 16, 81, "Printer:", kBody)});
}

TEST(PlannerText, AlignmentWrapAndLineStep) {
  // "Printer:" is 81 wide; the band is 607 wide from 16.
  const auto pages =
      Plan(WithOps("80mm", {TextOp("Printer:", "right"), TextOp("Printer:", "center"),
                            TextOp("Printer:\nPrinter:", "bogus")}));
  ASSERT_EQ(pages.size(), 1u);
  // Right is 16 + 607 - 81 = 542 and centre is 16 + (607 - 81) / 2 = 279. The unknown keyword
  // falls back to left, and a newline inside one operation steps by the same 28 dots as a new
  // operation.
  EXPECT_EQ(
      pages[0].commands,
      (std::vector{Text(542, 16, 81, "Printer:", kBody), Text(279, 44, 81, "Printer:", kBody),
                   Text(16, 72, 81, "Printer:", kBody), Text(16, 100, 81, "Printer:", kBody)}));
}

TEST(PlannerText, InvertedAndBoxedBlocks) {
  IROp inverted = TextOp("Printer:");
  inverted.invert = true;
  IROp boxed = TextOp("Printer:");
  boxed.box = true;
  // When both flags are set, inversion wins: the block gets the filled band and white text, with
  // no outline around it.
  IROp both = boxed;
  both.invert = true;
  const auto pages = Plan(WithOps("80mm", {inverted, boxed, both, TextOp("Printer:")}));
  ASSERT_EQ(pages.size(), 1u);
  // Band 2 x 6 + 28 - 4 = 36 high, text indented by 8, cursor advance 40.
  EXPECT_EQ(
      pages[0].commands,
      (std::vector{
          Rect(DrawCmdKind::FillRect, 16, 16, 607, 36), Text(24, 22, 81, "Printer:", kBody, true),
          Rect(DrawCmdKind::StrokeRect, 16, 56, 607, 36, 2), Text(24, 62, 81, "Printer:", kBody),
          Rect(DrawCmdKind::FillRect, 16, 96, 607, 36), Text(24, 102, 81, "Printer:", kBody, true),
          Text(16, 136, 81, "Printer:", kBody)}));
}

TEST(PlannerText, TestDocumentTitleBand) {
  Document doc = BuildLocalTestDocument("Front Desk", "uid-1").ToDocument();
  // resize would also add empty operations to a shorter list, so the command count checked below
  // guards the assumption that these three come first.
  doc.copies[0].ops.resize(3);  // title, spacer, subtitle
  const auto pages = Plan(doc);
  ASSERT_EQ(pages.size(), 1u);
  const auto& c = pages[0].commands;
  ASSERT_EQ(c.size(), 3u);
  // The band is as high as its 42-dot title plus 6 dots of padding above and below: 54.
  EXPECT_EQ(c[0], Rect(DrawCmdKind::FillRect, 24, 24, 767, 54));
  // The title is centred inside the padded band, which is 767 - 16 = 751 wide from 32: 32 + (751 -
  // 454) / 2 = 180, rounded down.
  EXPECT_EQ(c[1], Text(180, 30, 454, "PACKING SLIP · TEST", FontSpec{.height_px = 42, .bold = true},
                       true));
  // Cursor 82 after the band; the spacer moves it to 98.
  EXPECT_EQ(c[2].y, 98);
}

TEST(PlannerColumns, RowsOnLabel) {
  IROp sku{.op = "columns", .left = "QTY  ITEM", .right = "SKU", .bold = true};
  IROp empty{.op = "columns"};
  IROp wide{.op = "columns", .left = "Item", .right = std::string(40, 'W')};  // 787 dots
  // The blanks around the right text are trimmed before it is measured and drawn, so only the 25
  // letters count towards the 492 dots.
  IROp half{.op = "columns", .left = "Item", .right = "  " + std::string(25, 'W') + " "};  // 492
  IROp inverted{.op = "columns", .left = "Total", .right = "SKU", .invert = true};
  const auto pages = Plan(WithOps("4x6in", {sku, empty, wide, half, inverted}));
  ASSERT_EQ(pages.size(), 1u);
  const std::int64_t inner = 767;
  // The left column gets what the right text leaves, less a 12-dot gutter: 767 - 49 - 12 = 706. A
  // right text is charged at most half the band, so the 787-dot and the 492-dot texts both leave
  // 767 - 383 - 12 = 372. The inverted row works with the padded 751 dots from 32.
  EXPECT_EQ(pages[0].commands,
            (std::vector{
                Text(24, 24, 706, "QTY  ITEM", kBold),
                Text(742, 24, 49, "SKU", kBold),
                // The empty row still took one line step: 24 + 28 + 28.
                // A right text wider than the band starts at the left column and overlaps it.
                Text(24, 80, inner - inner / 2 - 12, "Item", kBody),
                Text(24, 80, 787, std::string(40, 'W'), kBody),
                Text(24, 108, inner - inner / 2 - 12, "Item", kBody),
                Text(24 + inner - 492, 108, 492, std::string(25, 'W'), kBody),
                Rect(DrawCmdKind::FillRect, 24, 136, 767, 36),
                Text(32, 142, 751 - 49 - 12, "Total", kBody, true),
                Text(32 + 751 - 49, 142, 49, "SKU", kBody, true),
            }));
}

TEST(PlannerColumns, LeftColumnWraps) {
  IROp row{.op = "columns", .left = "alpha beta gamma delta", .right = "SKU"};
  // 80 mm: inner 607, left column 607 - 49 - 12 = 546; at 200 dots it would wrap.
  Document doc = WithOps("80mm", {row});
  doc.paper_width_mm = 30;  // 240 dots, band 208, left column max(69, 208 - 49 - 12) = 147
  const auto pages = Plan(doc);
  ASSERT_EQ(pages.size(), 1u);
  const auto& c = pages[0].commands;
  ASSERT_GE(c.size(), 3u);
  EXPECT_EQ(c[0].w, 147);
  EXPECT_EQ(c[1].text, "SKU");
  EXPECT_EQ(c[1].y, c[0].y);
  // Command order matters here: the first left line, then the right text on the same row, then the
  // remaining left lines, one 28-dot step apart. Starting at index 2 compares the second left line
  // with "SKU", which shares the first line's y.
  for (std::size_t i = 2; i < c.size(); ++i) EXPECT_EQ(c[i].y, c[i - 1].y + 28);
}

TEST(PlannerDivider, Patterns) {
  // A rule takes a 12-dot strip: single rules sit 6 dots down at 22, and the double one puts a
  // line on either side of that, at 21 and 23. Patterns are case-sensitive, so "Solid" and an
  // empty pattern both fall back to dashed.
  struct Case {
    const char* pattern;
    std::vector<DrawCmd> want;
  } cases[] = {
      {"dashed", {Line(16, 22, 623, 1, true)}},
      {"", {Line(16, 22, 623, 1, true)}},
      {"Solid", {Line(16, 22, 623, 1, true)}},
      {"solid", {Line(16, 22, 623, 2, false)}},
      {"double", {Line(16, 21, 623, 1, false), Line(16, 23, 623, 1, false)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    const auto pages =
        Plan(WithOps("80mm", {IROp{.op = "divider", .pattern = c.pattern}, TextOp("Printer:")}));
    ASSERT_EQ(pages.size(), 1u);
    std::vector<DrawCmd> want = c.want;
    want.push_back(Text(16, 32, 81, "Printer:", kBody));  // 16 + 12 + gap 4
    EXPECT_EQ(pages[0].commands, want);
  }
}

TEST(PlannerDivider, StarsFillTheBand) {
  const auto pages = Plan(WithOps("80mm", {IROp{.op = "divider", .pattern = "stars"}}));
  ASSERT_EQ(pages.size(), 1u);
  ASSERT_EQ(pages[0].commands.size(), 1u);
  const DrawCmd& c = pages[0].commands[0];
  std::string want;
  // Builds 31 stars joined by single spaces, 61 characters, with no space at either end.
  for (int i = 0; i < 31; ++i) want += i ? " *" : "*";
  // The command carries the full band width of 607, not the measured width of the star string.
  EXPECT_EQ(c, Text(16, 16, 607, want, kBody));
}

TEST(PlannerSpacer, StepsAreClamped) {
  // The first line leaves the cursor at 16 + 28 = 44. The line count is held between 1 and 5 and
  // each line is 16 dots, so 0 and -4 act as 1, and 9 acts as 5.
  struct Case {
    std::int64_t lines, y;
  } cases[] = {{0, 44 + 16}, {1, 44 + 16}, {3, 44 + 48}, {5, 44 + 80}, {9, 44 + 80}, {-4, 44 + 16}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    const auto pages = Plan(WithOps(
        "80mm", {TextOp("Printer:"), IROp{.op = "spacer", .lines = c.lines}, TextOp("Printer:")}));
    ASSERT_EQ(pages[0].commands.size(), 2u);
    EXPECT_EQ(pages[0].commands[1].y, c.y);
  }
}

TEST(PlannerPages, FortyFirstLineOpensPageTwo) {
  // The fortieth line starts at 24 + 39 x 28 = 1116 and ends at 1140, inside the limit of 1159.
  // The next would end at 1168, so it opens page two.
  std::vector<IROp> ops(41, TextOp("Printer:"));
  const auto pages = Plan(WithOps("4x6in", ops));
  ASSERT_EQ(pages.size(), 2u);
  ASSERT_EQ(pages[0].commands.size(), 41u);  // 40 lines and the footer
  EXPECT_EQ(pages[0].commands[39].y, 24 + 39 * 28);
  ASSERT_EQ(pages[1].commands.size(), 2u);
  EXPECT_EQ(pages[1].commands[0], Text(24, 24, 81, "Printer:", kBody));
  EXPECT_EQ(pages[1].page_index, 2);
  EXPECT_EQ(pages[1].copy_index, 1);
  for (int k = 0; k < 2; ++k) {
    // The footer is the last command of a page in these cases. It sits on the bottom margin, 1172
    // + 19 = 1215 - 24, and ends at the right content edge, 24 + 767 = 791.
    const DrawCmd& footer = pages[k].commands.back();
    EXPECT_EQ(footer.text, FormatPageFooter(k + 1, 2));
    EXPECT_EQ(footer.y, 1172);
    EXPECT_EQ(footer.h, 19);
    EXPECT_EQ(footer.font, kFooter);
    EXPECT_EQ(footer.x + footer.w, 791);
  }
  EXPECT_EQ(pages[0].commands.back().w, 81);
  EXPECT_EQ(pages[0].commands.back().x, 710);

  // On continuous paper the same document stays on one page with no footer.
  Document roll = WithOps("4x6in", std::vector<IROp>(200, TextOp("Printer:")));
  // The feed passed in decides about paging, not the paper: Plan would cut this same 4x6in
  // document into pages.
  const auto one =
      PlanDocument(203, 203, 0, 0, PaperFeed::Continuous, DefaultMeasurer(), {}, Normalize(roll))
          .value();
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].commands.size(), 200u);
  EXPECT_EQ(one[0].commands.back().text, "Printer:");
}

TEST(PlannerPages, BlocksMoveWholeAndOversizeStaysAtTop) {
  std::string tall;
  // The text ends in a newline, yet 60 commands are expected: the empty piece after it draws
  // nothing.
  for (int i = 0; i < 60; ++i) tall += "Printer:\n";
  // At the top of a page the oversized block is placed there anyway.
  auto pages = Plan(WithOps("4x6in", {TextOp(tall)}));
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].commands.size(), 60u);
  EXPECT_EQ(pages[0].commands.back().y, 24 + 59 * 28);

  // Below a first line, a three-line block that does not fit moves to the next page as a whole.
  std::vector<IROp> ops(39, TextOp("Printer:"));
  // The cursor stands at 24 + 39 x 28 = 1116. One more line would fit, but three end at 1116 + 2 x
  // 28 + 24 = 1196, past 1159, so the block is moved instead of split.
  ops.push_back(TextOp("Printer:\nPrinter:\nPrinter:"));
  pages = Plan(WithOps("4x6in", ops));
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].commands.size(), 40u);
  ASSERT_EQ(pages[1].commands.size(), 4u);
  EXPECT_EQ(pages[1].commands[0].y, 24);
  EXPECT_EQ(pages[1].commands[2].y, 24 + 2 * 28);
}

TEST(PlannerPages, EmptyPageAfterBreakIsDropped) {
  // The empty row opens page 2 by its room check but draws nothing there.
  std::vector<IROp> ops(40, TextOp("Printer:"));
  ops.push_back(IROp{.op = "columns"});
  const auto pages = Plan(WithOps("4x6in", ops));
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].commands.size(), 40u);  // a single page has no footer
}

TEST(PlannerCopies, IndexesAndFootersPerCopy) {
  Document doc = WithOps("4x6in", std::vector<IROp>(41, TextOp("Printer:")));
  // A positive index is kept as given, even out of sequence. Zero and negative indexes are
  // replaced by the copy's position counted from 1, which gives 2 and 3 for the copies below.
  doc.copies[0].copy_index = 7;
  doc.copies.push_back(IRCopy{.copy_index = 0, .ops = doc.copies[0].ops});
  doc.copies.push_back(IRCopy{.copy_index = -2, .ops = {}});
  const auto pages = Plan(doc);
  // Page numbers and footer totals start afresh in each copy. The copy without operations still
  // yields one page, but with no commands at all, so calling back() on it must be avoided.
  struct Want {
    std::int64_t copy, page;
    const char* footer;
  } want[] = {{7, 1, "Page 1 / 2"},
              {7, 2, "Page 2 / 2"},
              {2, 1, "Page 1 / 2"},
              {2, 2, "Page 2 / 2"},
              {3, 1, nullptr}};
  ASSERT_EQ(pages.size(), std::size(want));
  for (std::size_t i = 0; i < pages.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(pages[i].copy_index, want[i].copy);
    EXPECT_EQ(pages[i].page_index, want[i].page);
    if (want[i].footer) {
      EXPECT_EQ(pages[i].commands.back().text, want[i].footer);
    } else {
      EXPECT_TRUE(pages[i].commands.empty());
    }
  }

  // A document without copies is planned as one empty copy, so the caller still receives a page.
  const auto blank = Plan(Document{});
  ASSERT_EQ(blank.size(), 1u);
  EXPECT_EQ(blank[0].copy_index, 1);
  EXPECT_EQ(blank[0].page_index, 1);
  EXPECT_TRUE(blank[0].commands.empty());
}

TEST(PlannerFrame, WidePageCentresThePaper) {
  Document doc = WithOps("58mm", std::vector<IROp>(120, TextOp("Printer:")));
  const auto pages =
      PlanDocument(203, 203, 2000, 0, PaperFeed::Pages, DefaultMeasurer(), {}, Normalize(doc))
          .value();
  ASSERT_EQ(pages.size(), 2u);  // page height 297 mm = 2374 dots
  // The paper is 464 dots wide, so it starts at (2000 - 464) / 2 = 768, and its content begins 16
  // dots further in.
  EXPECT_EQ(pages[0].commands[0].x, 768 + 16);
  for (const Page& page : pages) {
    ASSERT_GE(page.commands.size(), 2u);
    // The frame is the page's last command. It starts 8 dots down and is the smaller of the
    // paper's height and the page height less 32; here the latter is smaller.
    EXPECT_EQ(page.commands.back(), Rect(DrawCmdKind::StrokeRect, 768, 8, 464, 2374 - 32, 1));
    // The footer comes before the frame and ends at the paper's content edge.
    const DrawCmd& footer = page.commands[page.commands.size() - 2];
    EXPECT_EQ(footer.x + footer.w, 768 + 464 - 16);
  }

  // A document height shorter than the page shortens the frame; a page 1.25 x the paper or less
  // gets none.
  doc.paper_height_mm = 100;
  // Without a page height the page takes the document's 100 mm, or 799 dots, so the frame is 799 -
  // 32 high. On the 2000-dot page below, the paper's full 799 fit and nothing is taken off.
  auto framed =
      PlanDocument(203, 203, 2000, 0, PaperFeed::Pages, DefaultMeasurer(), {}, Normalize(doc))
          .value();
  EXPECT_EQ(framed[0].commands.back().h, 799 - 32);
  framed =
      PlanDocument(203, 203, 2000, 2000, PaperFeed::Pages, DefaultMeasurer(), {}, Normalize(doc))
          .value();
  EXPECT_EQ(framed[0].commands.back().h, 799);
  // 580 is exactly 1.25 x 464, so this pins the boundary itself as unframed. The document holds
  // only plain text, so a StrokeRect could come only from a frame.
  const auto plain =
      PlanDocument(203, 203, 580, 0, PaperFeed::Pages, DefaultMeasurer(), {}, Normalize(doc))
          .value();
  for (const Page& page : plain)
    for (const DrawCmd& c : page.commands) {
      EXPECT_NE(c.kind, DrawCmdKind::StrokeRect);
    }
}

TEST(PlannerBadInput, UnknownOpsAndFeedCutDrawNothing) {
  // Operation names are case-sensitive, so "Text" counts as unknown. The text at y 16 also shows
  // that the ignored operations do not move the cursor.
  const auto pages =
      Plan(WithOps("80mm", {IROp{.op = "feed_cut"}, IROp{.op = "Text", .text = "x"}, IROp{.op = ""},
                            IROp{.op = "beep"}, TextOp("Printer:")}));
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].commands, std::vector{Text(16, 16, 81, "Printer:", kBody)});
}

// A mix of operations that reaches wrapping, boxes, inversion, columns, dividers, codes and
// pictures, with an oversized spacer to exercise its clamp. Both bad-input cases that use it rely
// on every call returning a fresh list.
std::vector<IROp> EveryKind() {
  return {TextOp("Printer: a fairly long line that has to wrap somewhere on narrow paper"),
          IROp{.op = "text", .text = "Boxed", .box = true},
          IROp{.op = "text", .text = "Band", .scale = "2x2", .invert = true},
          IROp{.op = "columns", .left = "Left column text", .right = "Right", .invert = true},
          IROp{.op = "divider", .pattern = "stars"},
          IROp{.op = "divider", .pattern = "double"},
          IROp{.op = "divider", .pattern = "solid"},
          IROp{.op = "divider"},
          IROp{.op = "spacer", .lines = 1000000},
          IROp{.op = "barcode", .align = "center", .value = "TK-1024", .caption = "cap"},
          IROp{.op = "qr", .align = "right", .value = "https://example.com", .caption = "cap"},
          IROp{.op = "image", .url = "logo"},
          IROp{.op = "feed_cut"}};
}

TEST(PlannerBadInput, AbsurdSizesNeverCrash) {
  const std::int64_t huge = std::numeric_limits<std::int64_t>::max();
  const std::int64_t tiny = std::numeric_limits<std::int64_t>::min();
  auto pixel = std::make_shared<GreyBitmap>(1, 1);
  // One shared 1 x 1 picture answers any request, so the image operation reaches its scaling code
  // at every page size.
  const PictureSource source = [&](std::string_view) -> Result<std::shared_ptr<const GreyBitmap>> {
    return pixel;
  };
  // The extremes push the conversions to both ends of the 64-bit range, where unclamped sums and
  // products would overflow. The last case has the opposite problem: a page with practically no
  // room for content.
  struct Case {
    const char* name;
    Document doc;
    std::int64_t dpi, page_width, page_height;
  } cases[] = {
      {"huge paper", Document{.paper_width_mm = huge, .paper_height_mm = huge}, 203, 0, 0},
      {"huge page", Document{}, 203, huge, huge},
      {"huge dpi", Document{.paper_size = "4x6in"}, huge, 0, 0},
      {"negative everything",
       Document{.paper_width_mm = tiny,
                .paper_height_mm = tiny,
                .margin_mm = tiny,
                .font_size_px = tiny},
       tiny, tiny, tiny},
      {"one dot page", Document{.paper_height_mm = 1}, 1, 1, 1},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.doc.copies.push_back(IRCopy{.copy_index = huge, .ops = EveryKind()});
    for (PaperFeed feed : {PaperFeed::Pages, PaperFeed::Continuous}) {
      const auto pages = PlanDocument(c.dpi, c.dpi, c.page_width, c.page_height, feed,
                                      DefaultMeasurer(), source, Normalize(c.doc))
                             .value();
      ASSERT_FALSE(pages.empty());
      for (const Page& page : pages) {
        EXPECT_EQ(page.copy_index, huge);
        for (const DrawCmd& cmd : page.commands) {
          // Sizes may shrink to zero but not below it, even where padding, gutters or margins
          // exceed the available width.
          EXPECT_GE(cmd.w, 0);
          EXPECT_GE(cmd.h, 0);
          if (cmd.kind == DrawCmdKind::Text) {
            // The star divider fills its band with characters, so on a huge page its string would
            // grow with the width unless it were capped.
            EXPECT_LE(cmd.text.size(), 20000u);
          }
        }
      }
    }
  }
}

TEST(PlannerBadInput, TenThousandOperations) {
  std::vector<IROp> ops;
  while (ops.size() < 10000) {
    for (IROp& op : EveryKind()) ops.push_back(std::move(op));
  }
  // The loop adds whole sets of operations and overshoots, so the list is cut back to the exact
  // count.
  ops.resize(10000);
  // A picture that cannot be loaded must not stop the document: the plan still has to yield its
  // pages.
  PictureSource failing = [](std::string_view) -> Result<std::shared_ptr<const GreyBitmap>> {
    return Fail("no picture");
  };
  // Its 770 QR codes take 280,000 commands, more than a document may have by default.
  const auto pages =
      PlanDocument(203, 203, 0, 0, PaperFeed::Pages, DefaultMeasurer(), failing,
                   Normalize(WithOps("4x6in", ops)), DocumentLimits{.commands = 300'000})
          .value();
  ASSERT_GT(pages.size(), 100u);
  // Footers can be written only once the total is known, so each page is checked against the final
  // count as well as its own number.
  for (std::size_t i = 0; i < pages.size(); ++i) {
    EXPECT_EQ(pages[i].page_index, static_cast<std::int64_t>(i) + 1);
    EXPECT_EQ(pages[i].commands.back().text, FormatPageFooter(pages[i].page_index, pages.size()));
  }
}

TEST(PlannerBadInput, HundredThousandCharacterWord) {
  // Neither long word has a space to break at, so both must be split between characters to stay
  // within the 607-dot band.
  const std::string word(100000, 'x');
  const auto pages = Plan(WithOps("80mm", {TextOp(word), TextOp(std::string(100000, 'W') + " x")}));
  ASSERT_EQ(pages.size(), 1u);
  std::size_t chars = 0;
  for (const DrawCmd& c : pages[0].commands) {
    ASSERT_FALSE(c.text.empty());
    EXPECT_LE(c.w, 607);
    // Spaces are left out of the count because wrapping may drop the one at a break. What remains
    // must be 100000 + 100000 + 1, so no letter is lost or repeated where a word is split.
    chars += static_cast<std::size_t>(
        std::count_if(c.text.begin(), c.text.end(), [](char ch) { return ch != ' '; }));
  }
  EXPECT_EQ(chars, 200001u);
}

}  // namespace
}  // namespace tarnwick::layout
