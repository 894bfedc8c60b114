/*
 * Plans small documents and compares the draw commands with values worked out by hand. Most tests
 * go through plan(), which uses 203 dpi and the paper's own width, and build the expected commands
 * with text(), rect() and line(). The numbers rest on a few sizes: at the default font size a line
 * is 24 dots high with a gap of 4, so one line of text moves the cursor by 28. Later tests feed in
 * absurd sizes, thousands of operations and very long words, and check general rules instead of
 * exact positions.
 */
#include "gdi/planner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "gdi/measure.h"

// Cases name only the fields they set; the rest keep their zero values on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace tarnwick::gdi {

// GoogleTest finds this by the namespace of DrawCmd, so it has to stay outside the unnamed
// namespace below. Inside it, failures would be printed without this text.
void PrintTo(const DrawCmd& c, std::ostream* os) {
  *os << KindName(c.Kind) << " (" << c.X << "," << c.Y << ") " << c.W << "x" << c.H << " to ("
      << c.X2 << "," << c.Y2 << ") t" << c.Thickness << (c.Dashed ? " dashed" : "") << " \""
      << c.Text << "\" font " << c.Font.HeightPx << (c.Font.Bold ? "b" : "")
      << (c.Font.Mono ? "m" : "") << (c.Font.Underline ? "u" : "") << (c.Invert ? " inv" : "");
}

namespace {

IROp textOp(std::string text, std::string align = "left") {
  return IROp{.Op = "text", .Text = std::move(text), .Align = std::move(align)};
}

// Sets the paper by name and leaves its sizes at their defaults, to be filled in by the
// normalising step.
Document withOps(std::string paper, std::vector<IROp> ops) {
  Document doc{.PaperSize = std::move(paper)};
  doc.Copies.push_back(IRCopy{.CopyIndex = 1, .Ops = std::move(ops)});
  return doc;
}

// As the PDF renderer plans: 203 dpi, the paper's own width, continuous without a page height.
std::vector<Page> plan(const Document& doc) {
  // Normalised here just to choose the feed. The planner gets the document as it came, so its own
  // normalising is tested as well. A plan over the limits makes value() throw, which fails the
  // test.
  const Document n = Normalize(doc);
  const PaperFeed feed = n.PaperHeightMM > 0 ? PaperFeed::Pages : PaperFeed::Continuous;
  return PlanDocument(203, 203, 0, 0, feed, defaultMeasurer(), {}, doc).value();
}

// Takes the height from the font, as the planner does, so a case states it once.
DrawCmd text(std::int64_t x, std::int64_t y, std::int64_t w, std::string s, FontSpec font,
             bool invert = false) {
  return DrawCmd{.Kind = DrawCmdKind::Text,
                 .X = x,
                 .Y = y,
                 .W = w,
                 .H = font.HeightPx,
                 .Text = std::move(s),
                 .Font = font,
                 .Invert = invert};
}

// The thickness defaults to 0, the value a filled band carries.
DrawCmd rect(DrawCmdKind kind, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h,
             std::int64_t thickness = 0) {
  return DrawCmd{.Kind = kind, .X = x, .Y = y, .W = w, .H = h, .Thickness = thickness};
}

DrawCmd line(std::int64_t x, std::int64_t y, std::int64_t x2, std::int64_t t, bool dashed) {
  return DrawCmd{.Kind = DrawCmdKind::Line,
                 .X = x,
                 .Y = y,
                 .X2 = x2,
                 .Y2 = y,
                 .Thickness = t,
                 .Dashed = dashed};
}

// A font size of 12 gives 24 dots at 203 dpi, and the footer takes 0.8 of that, cut to 19.
constexpr FontSpec kBody{.HeightPx = 24};
constexpr FontSpec kBold{.HeightPx = 24, .Bold = true};
constexpr FontSpec kFooter{.HeightPx = 19};

TEST(PlannerHelpers, ConvertAlignAndNumber) {
  struct MM {
    // 80 mm is 80 x 203 / 25.4 = 639.4 and rounds to 639. A negative length gives 0, and the
    // largest integer stops at kMaxDots instead of overflowing.
    std::int64_t mm, dpi, px;
  } mms[] = {{80, 203, 639},   {2, 203, 16},
             {3, 203, 24},     {102, 203, 815},
             {152, 203, 1215}, {900, 203, 7193},
             {58, 203, 464},   {0, 203, 0},
             {-5, 203, 0},     {std::numeric_limits<std::int64_t>::max(), 203, kMaxDots}};
  for (const auto& c : mms) {
    SCOPED_TRACE(c.mm);
    EXPECT_EQ(mmToPx(c.mm, c.dpi), c.px);
  }
  struct Align {
    const char* align;
    // An odd remainder rounds down: an item of 41 in 100 leaves 59, so it starts at 10 + 29 = 39.
    // An item wider than its band starts at the left edge for any alignment, and "Center" counts
    // as left because case matters.
    std::int64_t left, width, item, x;
  } aligns[] = {
      {"left", 10, 100, 40, 10},   {"right", 10, 100, 40, 70},   {"center", 10, 100, 40, 40},
      {"center", 10, 100, 41, 39}, {"Center", 10, 100, 40, 10},  {"", 10, 100, 40, 10},
      {"right", 10, 100, 140, 10}, {"center", 10, 100, 141, 10},
  };
  for (const auto& c : aligns) {
    SCOPED_TRACE(std::string(c.align) + " " + std::to_string(c.item));
    EXPECT_EQ(alignX(c.align, c.left, c.width, c.item), c.x);
  }
  EXPECT_EQ(formatPageFooter(2, 3), "Page 2 / 3");
  EXPECT_EQ(KindName(DrawCmdKind::FillRect), "fill_rect");
  EXPECT_EQ(KindName(DrawCmdKind::StrokeRect), "stroke_rect");
  EXPECT_EQ(KindName(DrawCmdKind::Bitmap), "bitmap");
}

TEST(PlannerGeometry, DerivedSizes) {
  struct Case {
    const char* name;
    Document doc;
    // The bottom is the page height less the margin, a line and two gaps: 2374 - 16 - 24 - 8 =
    // 2326 for the 80 mm roll. At 15 mm that would leave 72, not enough for four lines, so it is
    // 120 - 16 = 104.
    std::int64_t page_width, page_height, content_left, content_width, line_height, gap, bottom;
  } cases[] = {
      {"80mm roll", Document{.PaperSize = "80mm"}, 639, 2374, 16, 607, 24, 4, 2326},
      {"4x6in label", Document{.PaperSize = "4x6in"}, 815, 1215, 24, 767, 24, 4, 1159},
      {"58mm roll", Document{.PaperSize = "58mm"}, 464, 2374, 16, 432, 23, 4, 2327},
      // Small print on a label is raised to 8.5 points; large print on 58 mm drops to 8.
      {"4x6in size 8", Document{.PaperSize = "4x6in", .FontSizePx = 8}, 815, 1215, 24, 767, 24, 4,
       1159},
      {"58mm size 24", Document{.PaperSize = "58mm", .FontSizePx = 24}, 464, 2374, 16, 432, 23, 4,
       2327},
      // Paper too narrow for margins keeps its whole width.
      {"12 mm", Document{.PaperSize = "80mm", .PaperWidthMM = 12}, 96, 2374, 0, 96, 24, 4, 2326},
      // A page too short for four lines and a footer gives the footer's room to content.
      {"15 mm tall", Document{.PaperSize = "80mm", .PaperHeightMM = 15}, 639, 120, 16, 607, 24, 4,
       104},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Document doc = Normalize(c.doc);
    // The vertical resolution of 0 also tests that it is taken from the horizontal one. The
    // expected heights hold for 203 dpi.
    const Geometry g = computeGeometry(203, 0, 0, 0, PaperFeed::Pages, doc);
    EXPECT_EQ(g.page_width, c.page_width);
    EXPECT_EQ(g.page_height, c.page_height);
    EXPECT_EQ(g.content_left, c.content_left);
    EXPECT_EQ(g.content_width, c.content_width);
    EXPECT_EQ(g.line_height, c.line_height);
    EXPECT_EQ(g.gap, c.gap);
    EXPECT_EQ(g.bottom_limit, c.bottom);
    // Without a given page width the page is as wide as the paper, so no frame applies.
    EXPECT_FALSE(g.framed);
  }
}

TEST(PlannerText, SingleLineOnRoll) {
  const auto pages = plan(withOps("80mm", {textOp("Printer:")}));
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].CopyIndex, 1);
  EXPECT_EQ(pages[0].PageIndex, 1);
  // The text starts at the 2 mm margin, 16 dots, on both axes. Its width of 81 is what the default
  // measurer gives at this size.
  EXPECT_EQ(pages[0].Commands, std::vector{text(16, 16, 81, "Printer:", kBody)});
}

TEST(PlannerText, BlankTextAndSpacerAtTopTakeNoRoom) {
  // A spacer at the top of a page is ignored. The two blank texts before it must not count as
  // content, or it would push the last line down.
  IROp spacer{.Op = "spacer", .Lines = 3};
  const auto pages =
      plan(withOps("80mm", {textOp(""), textOp(" \n\t\n"), spacer, textOp("Printer:")}));
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].Commands, std::vector{text(16, 16, 81, "Printer:", kBody)});
}

TEST(PlannerText, AlignmentWrapAndLineStep) {
  // "Printer:" is 81 wide; the band is 607 wide from 16.
  const auto pages =
      plan(withOps("80mm", {textOp("Printer:", "right"), textOp("Printer:", "center"),
                            textOp("Printer:\nPrinter:", "bogus")}));
  ASSERT_EQ(pages.size(), 1u);
  // Right is 16 + 607 - 81 = 542 and centred is 16 + 526 / 2 = 279. An unknown alignment falls
  // back to left, and a line break within a text steps by the same 28 dots as a new operation.
  EXPECT_EQ(
      pages[0].Commands,
      (std::vector{text(542, 16, 81, "Printer:", kBody), text(279, 44, 81, "Printer:", kBody),
                   text(16, 72, 81, "Printer:", kBody), text(16, 100, 81, "Printer:", kBody)}));
}

TEST(PlannerText, InvertedAndBoxedBlocks) {
  IROp inverted = textOp("Printer:");
  inverted.Invert = true;
  IROp boxed = textOp("Printer:");
  boxed.Box = true;
  // With both flags set the block must come out inverted and without an outline.
  IROp both = boxed;
  both.Invert = true;
  const auto pages = plan(withOps("80mm", {inverted, boxed, both, textOp("Printer:")}));
  ASSERT_EQ(pages.size(), 1u);
  // Band 2 x 6 + 28 - 4 = 36 high, text indented by 8, cursor advance 40.
  EXPECT_EQ(
      pages[0].Commands,
      (std::vector{
          rect(DrawCmdKind::FillRect, 16, 16, 607, 36), text(24, 22, 81, "Printer:", kBody, true),
          rect(DrawCmdKind::StrokeRect, 16, 56, 607, 36, 2), text(24, 62, 81, "Printer:", kBody),
          rect(DrawCmdKind::FillRect, 16, 96, 607, 36), text(24, 102, 81, "Printer:", kBody, true),
          text(16, 136, 81, "Printer:", kBody)}));
}

TEST(PlannerText, TestDocumentTitleBand) {
  Document doc = BuildLocalTestDocument("Front Desk", "uid-1");
  // Cuts the document down to the operations whose positions are checked here.
  doc.Copies[0].Ops.resize(3);  // title, spacer, subtitle
  const auto pages = plan(doc);
  ASSERT_EQ(pages.size(), 1u);
  const auto& c = pages[0].Commands;
  ASSERT_EQ(c.size(), 3u);
  // The title font is 42 dots high, so its band is 12 + 46 - 4 = 54. The title is centred between
  // the paddings: 32 + (751 - 454) / 2 = 180.
  EXPECT_EQ(c[0], rect(DrawCmdKind::FillRect, 24, 24, 767, 54));
  EXPECT_EQ(c[1], text(180, 30, 454, "PACKING SLIP · TEST", FontSpec{.HeightPx = 42, .Bold = true},
                       true));
  // Cursor 82 after the band; the spacer moves it to 98.
  EXPECT_EQ(c[2].Y, 98);
}

TEST(PlannerColumns, RowsOnLabel) {
  IROp sku{.Op = "columns", .Left = "QTY  ITEM", .Right = "SKU", .Bold = true};
  IROp empty{.Op = "columns"};
  // Wider than the band of 767, so the right text claims half the row and starts at the left edge.
  IROp wide{.Op = "columns", .Left = "Item", .Right = std::string(40, 'W')};  // 787 dots
  // Wider than half the band but not than the whole. It still ends at the right edge, and the
  // blanks around it are trimmed before it is measured.
  IROp half{.Op = "columns", .Left = "Item", .Right = "  " + std::string(25, 'W') + " "};  // 492
  IROp inverted{.Op = "columns", .Left = "Total", .Right = "SKU", .Invert = true};
  const auto pages = plan(withOps("4x6in", {sku, empty, wide, half, inverted}));
  ASSERT_EQ(pages.size(), 1u);
  // Rows that are not inverted have no padding, so their inner width is the whole band. The
  // inverted row loses 8 dots on each side and has 751.
  const std::int64_t inner = 767;
  EXPECT_EQ(pages[0].Commands,
            (std::vector{
                text(24, 24, 706, "QTY  ITEM", kBold),
                text(742, 24, 49, "SKU", kBold),
                // The empty row still took one line step: 24 + 28 + 28.
                // A right text wider than the band starts at the left column and overlaps it.
                text(24, 80, inner - inner / 2 - 12, "Item", kBody),
                text(24, 80, 787, std::string(40, 'W'), kBody),
                text(24, 108, inner - inner / 2 - 12, "Item", kBody),
                text(24 + inner - 492, 108, 492, std::string(25, 'W'), kBody),
                rect(DrawCmdKind::FillRect, 24, 136, 767, 36),
                text(32, 142, 751 - 49 - 12, "Total", kBody, true),
                text(32 + 751 - 49, 142, 49, "SKU", kBody, true),
            }));
}

TEST(PlannerColumns, LeftColumnWraps) {
  IROp row{.Op = "columns", .Left = "alpha beta gamma delta", .Right = "SKU"};
  // 80 mm: inner 607, left column 607 - 49 - 12 = 546; at 200 dots it would wrap.
  Document doc = withOps("80mm", {row});
  // Narrow paper makes the left column wrap, which the full 80 mm would not.
  doc.PaperWidthMM = 30;  // 240 dots, band 208, left column max(69, 208 - 49 - 12) = 147
  const auto pages = plan(doc);
  ASSERT_EQ(pages.size(), 1u);
  const auto& c = pages[0].Commands;
  ASSERT_GE(c.size(), 3u);
  EXPECT_EQ(c[0].W, 147);
  EXPECT_EQ(c[1].Text, "SKU");
  EXPECT_EQ(c[1].Y, c[0].Y);
  // The right text comes second, straight after the first left line and at the same height, so the
  // wrapped lines start at index 2, each 28 below the command before it.
  for (std::size_t i = 2; i < c.size(); ++i) EXPECT_EQ(c[i].Y, c[i - 1].Y + 28);
}

TEST(PlannerDivider, Patterns) {
  // The divider is half a line high, so its centre lies at 16 + 12 / 2 = 22. The solid rule is 2
  // dots thick, and the double one puts single dots at 21 and 23.
  struct Case {
    const char* pattern;
    std::vector<DrawCmd> want;
  } cases[] = {
      {"dashed", {line(16, 22, 623, 1, true)}},
      {"", {line(16, 22, 623, 1, true)}},
      {"Solid", {line(16, 22, 623, 1, true)}},
      {"solid", {line(16, 22, 623, 2, false)}},
      {"double", {line(16, 21, 623, 1, false), line(16, 23, 623, 1, false)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    const auto pages =
        plan(withOps("80mm", {IROp{.Op = "divider", .Pattern = c.pattern}, textOp("Printer:")}));
    ASSERT_EQ(pages.size(), 1u);
    std::vector<DrawCmd> want = c.want;
    want.push_back(text(16, 32, 81, "Printer:", kBody));  // 16 + 12 + gap 4
    EXPECT_EQ(pages[0].Commands, want);
  }
}

TEST(PlannerDivider, StarsFillTheBand) {
  const auto pages = plan(withOps("80mm", {IROp{.Op = "divider", .Pattern = "stars"}}));
  ASSERT_EQ(pages.size(), 1u);
  ASSERT_EQ(pages[0].Commands.size(), 1u);
  const DrawCmd& c = pages[0].Commands[0];
  std::string want;
  // Puts the blank before each star but the first, so the text has none at its end, like the
  // planned one. 31 stars fill the band of 607 dots.
  for (int i = 0; i < 31; ++i) want += i ? " *" : "*";
  EXPECT_EQ(c, text(16, 16, 607, want, kBody));
}

TEST(PlannerSpacer, StepsAreClamped) {
  struct Case {
    // The cursor stands at 44 after the first line, and each step adds 16. Counts below 1 act as 1
    // and counts above 5 act as 5.
    std::int64_t lines, y;
  } cases[] = {{0, 44 + 16}, {1, 44 + 16}, {3, 44 + 48}, {5, 44 + 80}, {9, 44 + 80}, {-4, 44 + 16}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    const auto pages = plan(withOps(
        "80mm", {textOp("Printer:"), IROp{.Op = "spacer", .Lines = c.lines}, textOp("Printer:")}));
    ASSERT_EQ(pages[0].Commands.size(), 2u);
    EXPECT_EQ(pages[0].Commands[1].Y, c.y);
  }
}

TEST(PlannerPages, FortyFirstLineOpensPageTwo) {
  // 40 lines end at 24 + 40 x 28 = 1144, within the limit of 1159. The next one would end at 1172.
  std::vector<IROp> ops(41, textOp("Printer:"));
  const auto pages = plan(withOps("4x6in", ops));
  ASSERT_EQ(pages.size(), 2u);
  ASSERT_EQ(pages[0].Commands.size(), 41u);  // 40 lines and the footer
  EXPECT_EQ(pages[0].Commands[39].Y, 24 + 39 * 28);
  ASSERT_EQ(pages[1].Commands.size(), 2u);
  EXPECT_EQ(pages[1].Commands[0], text(24, 24, 81, "Printer:", kBody));
  EXPECT_EQ(pages[1].PageIndex, 2);
  EXPECT_EQ(pages[1].CopyIndex, 1);
  for (int k = 0; k < 2; ++k) {
    const DrawCmd& footer = pages[k].Commands.back();
    EXPECT_EQ(footer.Text, formatPageFooter(k + 1, 2));
    // 1215 - 24 - 19: the footer stands on the bottom margin and ends at the right edge of the
    // band, 24 + 767 = 791.
    EXPECT_EQ(footer.Y, 1172);
    EXPECT_EQ(footer.H, 19);
    EXPECT_EQ(footer.Font, kFooter);
    EXPECT_EQ(footer.X + footer.W, 791);
  }
  EXPECT_EQ(pages[0].Commands.back().W, 81);
  EXPECT_EQ(pages[0].Commands.back().X, 710);

  // On continuous paper the same document stays on one page with no footer.
  Document roll = withOps("4x6in", std::vector<IROp>(200, textOp("Printer:")));
  // Calls the planner directly, since the height of the label paper would make plan() choose
  // separate pages.
  const auto one =
      PlanDocument(203, 203, 0, 0, PaperFeed::Continuous, defaultMeasurer(), {}, roll).value();
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].Commands.size(), 200u);
  EXPECT_EQ(one[0].Commands.back().Text, "Printer:");
}

TEST(PlannerPages, BlocksMoveWholeAndOversizeStaysAtTop) {
  std::string tall;
  // The line break at the end of the text does not add a 61st line, as the count of 60 below
  // shows.
  for (int i = 0; i < 60; ++i) tall += "Printer:\n";
  // At the top of a page the oversized block is placed there anyway.
  auto pages = plan(withOps("4x6in", {textOp(tall)}));
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].Commands.size(), 60u);
  // This lies beyond the page height of 1215. A block taller than a page is neither split nor cut.
  EXPECT_EQ(pages[0].Commands.back().Y, 24 + 59 * 28);

  // Below a first line, a three-line block that does not fit moves to the next page as a whole.
  std::vector<IROp> ops(39, textOp("Printer:"));
  // After 39 lines the cursor is at 1116. One more line would still fit, but the block needs 84
  // and would end at 1200, so all three lines move.
  ops.push_back(textOp("Printer:\nPrinter:\nPrinter:"));
  pages = plan(withOps("4x6in", ops));
  ASSERT_EQ(pages.size(), 2u);
  // The 39 single lines and the footer.
  EXPECT_EQ(pages[0].Commands.size(), 40u);
  ASSERT_EQ(pages[1].Commands.size(), 4u);
  EXPECT_EQ(pages[1].Commands[0].Y, 24);
  EXPECT_EQ(pages[1].Commands[2].Y, 24 + 2 * 28);
}

TEST(PlannerPages, EmptyPageAfterBreakIsDropped) {
  // The empty row opens page 2 by its room check but draws nothing there.
  std::vector<IROp> ops(40, textOp("Printer:"));
  // After 40 lines the cursor is at 1144, and the row's 28 dots pass the limit. The page it opens
  // stays without commands, so it is dropped and no longer counts towards the total that decides
  // on footers.
  ops.push_back(IROp{.Op = "columns"});
  const auto pages = plan(withOps("4x6in", ops));
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].Commands.size(), 40u);  // a single page has no footer
}

TEST(PlannerCopies, IndexesAndFootersPerCopy) {
  Document doc = withOps("4x6in", std::vector<IROp>(41, textOp("Printer:")));
  doc.Copies[0].CopyIndex = 7;
  // Zero and negative indexes are replaced by the copy's position, so this copy becomes 2 and the
  // next one 3.
  doc.Copies.push_back(IRCopy{.CopyIndex = 0, .Ops = doc.Copies[0].Ops});
  doc.Copies.push_back(IRCopy{.CopyIndex = -2, .Ops = {}});
  const auto pages = plan(doc);
  struct Want {
    std::int64_t copy, page;
    // Null marks the copy without operations, which still gives one blank page. Page numbers and
    // totals start afresh in each copy.
    const char* footer;
  } want[] = {{7, 1, "Page 1 / 2"},
              {7, 2, "Page 2 / 2"},
              {2, 1, "Page 1 / 2"},
              {2, 2, "Page 2 / 2"},
              {3, 1, nullptr}};
  ASSERT_EQ(pages.size(), std::size(want));
  for (std::size_t i = 0; i < pages.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(pages[i].CopyIndex, want[i].copy);
    EXPECT_EQ(pages[i].PageIndex, want[i].page);
    if (want[i].footer) {
      EXPECT_EQ(pages[i].Commands.back().Text, want[i].footer);
    } else {
      EXPECT_TRUE(pages[i].Commands.empty());
    }
  }

  // A document with no copies at all is planned as one blank copy with index 1.
  const auto blank = plan(Document{});
  ASSERT_EQ(blank.size(), 1u);
  EXPECT_EQ(blank[0].CopyIndex, 1);
  EXPECT_EQ(blank[0].PageIndex, 1);
  EXPECT_TRUE(blank[0].Commands.empty());
}

TEST(PlannerFrame, WidePageCentresThePaper) {
  // On 58 mm paper a line step is 23 + 4 = 27, so 85 lines fit above the limit of 2327 and the
  // other 35 go to a second page, which brings in the footers.
  Document doc = withOps("58mm", std::vector<IROp>(120, textOp("Printer:")));
  const auto pages =
      PlanDocument(203, 203, 2000, 0, PaperFeed::Pages, defaultMeasurer(), {}, doc).value();
  ASSERT_EQ(pages.size(), 2u);  // page height 297 mm = 2374 dots
  // The paper of 464 dots is centred on 2000: (2000 - 464) / 2 = 768, plus the margin of 16.
  EXPECT_EQ(pages[0].Commands[0].X, 768 + 16);
  for (const Page& page : pages) {
    ASSERT_GE(page.Commands.size(), 2u);
    // The frame starts at half the top margin, 8, and is two margins shorter than the page. Being
    // last, it is found with back().
    EXPECT_EQ(page.Commands.back(), rect(DrawCmdKind::StrokeRect, 768, 8, 464, 2374 - 32, 1));
    // The footer comes before the frame and ends at the paper's content edge.
    const DrawCmd& footer = page.Commands[page.Commands.size() - 2];
    EXPECT_EQ(footer.X + footer.W, 768 + 464 - 16);
  }

  // A document height shorter than the page shortens the frame; a page 1.25 x the paper or less
  // gets none.
  doc.PaperHeightMM = 100;
  auto framed =
      PlanDocument(203, 203, 2000, 0, PaperFeed::Pages, defaultMeasurer(), {}, doc).value();
  // 100 mm is 799 dots. No page height is given, so the page itself is 799 high and the frame
  // loses both margins.
  EXPECT_EQ(framed[0].Commands.back().H, 799 - 32);
  framed = PlanDocument(203, 203, 2000, 2000, PaperFeed::Pages, defaultMeasurer(), {}, doc).value();
  // Here the page is 2000 high and the paper's 799 is the smaller value, so the frame takes it
  // without taking off margins.
  EXPECT_EQ(framed[0].Commands.back().H, 799);
  // 580 is exactly 1.25 x 464, and the frame needs more than that.
  const auto plain =
      PlanDocument(203, 203, 580, 0, PaperFeed::Pages, defaultMeasurer(), {}, doc).value();
  for (const Page& page : plain)
    for (const DrawCmd& c : page.Commands) {
      EXPECT_NE(c.Kind, DrawCmdKind::StrokeRect);
    }
}

TEST(PlannerBadInput, UnknownOpsAndFeedCutDrawNothing) {
  // "Text" with a capital is an unknown operation, as names are matched exactly. The last line at
  // the top margin shows that none of the others moved the cursor.
  const auto pages =
      plan(withOps("80mm", {IROp{.Op = "feed_cut"}, IROp{.Op = "Text", .Text = "x"}, IROp{.Op = ""},
                            IROp{.Op = "beep"}, textOp("Printer:")}));
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].Commands, std::vector{text(16, 16, 81, "Printer:", kBody)});
}

// One of each operation with the main variants, 13 in all. The spacer asks for a million lines to
// test the clamp, and the image draws only where the test supplies a picture source.
std::vector<IROp> everyKind() {
  return {textOp("Printer: a fairly long line that has to wrap somewhere on narrow paper"),
          IROp{.Op = "text", .Text = "Boxed", .Box = true},
          IROp{.Op = "text", .Text = "Band", .Scale = "2x2", .Invert = true},
          IROp{.Op = "columns", .Left = "Left column text", .Right = "Right", .Invert = true},
          IROp{.Op = "divider", .Pattern = "stars"},
          IROp{.Op = "divider", .Pattern = "double"},
          IROp{.Op = "divider", .Pattern = "solid"},
          IROp{.Op = "divider"},
          IROp{.Op = "spacer", .Lines = 1000000},
          IROp{.Op = "barcode", .Align = "center", .Value = "TK-1024", .Caption = "cap"},
          IROp{.Op = "qr", .Align = "right", .Value = "https://example.com", .Caption = "cap"},
          IROp{.Op = "image", .URL = "logo"},
          IROp{.Op = "feed_cut"}};
}

TEST(PlannerBadInput, AbsurdSizesNeverCrash) {
  const std::int64_t huge = std::numeric_limits<std::int64_t>::max();
  const std::int64_t tiny = std::numeric_limits<std::int64_t>::min();
  // A single pixel has to be enlarged the most, which drives the scaling towards its cap on huge
  // pages.
  auto pixel = std::make_shared<BGRBitmap>(
      BGRBitmap{.Width = 1, .Height = 1, .Stride = 4, .Pixels = {0, 0, 0, 0}});
  const PictureSource source = [&](std::string_view) -> Result<std::shared_ptr<const BGRBitmap>> {
    return pixel;
  };
  struct Case {
    const char* name;
    Document doc;
    std::int64_t dpi, page_width, page_height;
  } cases[] = {
      {"huge paper", Document{.PaperWidthMM = huge, .PaperHeightMM = huge}, 203, 0, 0},
      {"huge page", Document{}, 203, huge, huge},
      {"huge dpi", Document{.PaperSize = "4x6in"}, huge, 0, 0},
      {"negative everything",
       Document{.PaperWidthMM = tiny, .PaperHeightMM = tiny, .MarginMM = tiny, .FontSizePx = tiny},
       tiny, tiny, tiny},
      {"one dot page", Document{.PaperHeightMM = 1}, 1, 1, 1},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The largest index is kept as given, since just those below 1 are replaced.
    c.doc.Copies.push_back(IRCopy{.CopyIndex = huge, .Ops = everyKind()});
    // Both feeds are run because the page breaks are skipped on continuous paper.
    for (PaperFeed feed : {PaperFeed::Pages, PaperFeed::Continuous}) {
      const auto pages = PlanDocument(c.dpi, c.dpi, c.page_width, c.page_height, feed,
                                      defaultMeasurer(), source, c.doc)
                             .value();
      ASSERT_FALSE(pages.empty());
      for (const Page& page : pages) {
        EXPECT_EQ(page.CopyIndex, huge);
        for (const DrawCmd& cmd : page.Commands) {
          EXPECT_GE(cmd.W, 0);
          EXPECT_GE(cmd.H, 0);
          if (cmd.Kind == DrawCmdKind::Text) {
            // The star rule is cut at 10,000 stars, which makes 19,999 characters with the blanks
            // between them.
            EXPECT_LE(cmd.Text.size(), 20000u);
          }
        }
      }
    }
  }
}

TEST(PlannerBadInput, TenThousandOperations) {
  std::vector<IROp> ops;
  while (ops.size() < 10000) {
    for (IROp& op : everyKind()) ops.push_back(std::move(op));
  }
  // The loop adds whole rounds of 13 and stops at 10,010, so the surplus is cut off.
  ops.resize(10000);
  PictureSource failing = [](std::string_view) -> Result<std::shared_ptr<const BGRBitmap>> {
    // Each image operation fails here, which must leave out the picture and not end the plan.
    return Fail("no picture");
  };
  // Its 770 QR codes take 280,000 commands, more than a document may have by default.
  const auto pages = PlanDocument(203, 203, 0, 0, PaperFeed::Pages, defaultMeasurer(), failing,
                                  withOps("4x6in", ops), DocumentLimits{.Commands = 300'000})
                         .value();
  ASSERT_GT(pages.size(), 100u);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    EXPECT_EQ(pages[i].PageIndex, static_cast<std::int64_t>(i) + 1);
    // The one copy numbers its pages without a gap, and each footer names the total of pages
    // actually returned.
    EXPECT_EQ(pages[i].Commands.back().Text, formatPageFooter(pages[i].PageIndex, pages.size()));
  }
}

TEST(PlannerBadInput, HundredThousandCharacterWord) {
  // A word without a blank has to be split inside. The second text adds a short word after such a
  // long one.
  const std::string word(100000, 'x');
  const auto pages = plan(withOps("80mm", {textOp(word), textOp(std::string(100000, 'W') + " x")}));
  ASSERT_EQ(pages.size(), 1u);
  std::size_t chars = 0;
  for (const DrawCmd& c : pages[0].Commands) {
    ASSERT_FALSE(c.Text.empty());
    // No piece may be wider than the band, even where a word is broken.
    EXPECT_LE(c.W, 607);
    chars += static_cast<std::size_t>(
        std::count_if(c.Text.begin(), c.Text.end(), [](char ch) { return ch != ' '; }));
  }
  // 100,000 + 100,000 + 1: splitting must neither lose nor repeat a character. Blanks are left out
  // of the count because wrapping may drop them.
  EXPECT_EQ(chars, 200001u);
}

}  // namespace
}  // namespace tarnwick::gdi
