/*
 * Runs the placers through PlanDocument on continuous paper and compares the resulting commands
 * with positions worked out by hand. A text operation placed after the symbol shows where the
 * cursor ended up, so its y checks the advance as well as the drawing. Expected bars and modules
 * come from the same encoders the placers call, so these tests are about placement and not about
 * encoding. FitAspect is called directly, with no document around it.
 */
#include "layout/placement.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "layout/measure.h"
#include "layout/planner.h"
#include "symbols/code128.h"
#include "symbols/qr.h"

// Cases name only the fields they set; the rest keep their zero values on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace tarnwick::layout {

using document::Document;
using document::IRCopy;
using document::IROp;
using images::GreyBitmap;
using symbols::Code128Symbol;
using symbols::EncodeCode128B;
using symbols::EncodeQR;
using symbols::QRMatrix;

namespace {

Document WithOps(std::string paper, std::vector<IROp> ops) {
  Document doc{.paper_size = std::move(paper)};
  doc.copies.push_back(IRCopy{.copy_index = 1, .ops = std::move(ops)});
  return doc;
}

// A page width of 0 stands for the width of the paper.
std::vector<DrawCmd> PlanOne(const Document& doc, const PictureSource& pictures = {},
                             std::int64_t page_width = 0) {
  const auto pages = PlanDocument(203, 203, page_width, 0, PaperFeed::Continuous, DefaultMeasurer(),
                                  pictures, Normalize(doc))
                         .value();
  // EXPECT_EQ does not stop the test, so the line below still has to handle an empty list before
  // it touches pages[0].
  EXPECT_EQ(pages.size(), 1u);
  return pages.empty() ? std::vector<DrawCmd>{} : pages[0].commands;
}

std::vector<DrawCmd> OfKind(const std::vector<DrawCmd>& cmds, DrawCmdKind kind) {
  std::vector<DrawCmd> out;
  for (const DrawCmd& c : cmds)
    if (c.kind == kind) out.push_back(c);
  return out;
}

// Follows the symbol under test; its y is the cursor position the placer left behind.
const IROp kMarker{.op = "text", .text = "Printer:"};

TEST(PlaceBarcode, TestDocumentSymbolOnLabel) {
  const IROp op{.op = "barcode",
                .align = "center",
                .value = "TK-1024",
                .caption = " ORDER #TK-1024 ",
                .size = "md"};
  const auto cmds = PlanOne(WithOps("4x6in", {op, kMarker}));
  const Code128Symbol symbol = EncodeCode128B("TK-1024");
  // 11 modules for each of the 7 characters, the start and the check, 13 for the stop and 20 of
  // quiet zone: 99 + 13 + 20 = 132.
  ASSERT_EQ(symbol.total_width, 132);

  const auto bars = OfKind(cmds, DrawCmdKind::FillRect);
  // Equal counts mean that each run of this symbol is black, so bars[i] and runs[i] can be
  // compared pairwise.
  ASSERT_EQ(bars.size(), symbol.runs.size());
  for (std::size_t i = 0; i < bars.size(); ++i) {
    SCOPED_TRACE(i);
    // Module width 2, symbol 264 wide, centred at 24 + (767 - 264) / 2 = 275.
    EXPECT_EQ(bars[i].x, 275 + 2 * symbol.runs[i].x);
    EXPECT_EQ(bars[i].w, 2 * symbol.runs[i].width);
    EXPECT_EQ(bars[i].y, 24);
    EXPECT_EQ(bars[i].h, 104);
  }
  const auto texts = OfKind(cmds, DrawCmdKind::Text);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].text, "ORDER #TK-1024");
  // The caption is centred by its own width, not the symbol's: 24 + (767 - 168) / 2 = 323.
  EXPECT_EQ(texts[0].x, 323);
  // 104 dots of bars and a gap of 4 below the top margin.
  EXPECT_EQ(texts[0].y, 24 + 108);
  EXPECT_EQ(texts[0].w, 168);
  EXPECT_EQ(texts[0].h, 20);
  EXPECT_EQ(texts[0].font, (FontSpec{.height_px = 20, .mono = true}));
  EXPECT_EQ(texts[1].y, 132 + 20 + 4);  // caption and its gap
}

// The last case shows that "Sm" is not taken as the small preset: 307 dots is 13 mm at 600 dpi,
// where 9 mm would be 213. Its module width is 600 / 70 = 8.
TEST(PlaceBarcode, ModuleWidthAndBarHeight) {
  struct Case {
    const char* name;
    const char* paper;
    std::int64_t dpi;
    std::string value;
    const char* size;
    std::int64_t module, bar_height;
  } cases[] = {
      // 60 characters: 715 modules on a 607-dot band.
      {"too wide for 2-dot modules", "80mm", 203, std::string(60, '7'), "", 1, 104},
      {"wide paper stays at 2 dots", "a4", 203, "A", "lg", 2, 144},
      {"small", "80mm", 203, "A", "sm", 2, 72},
      {"600 dpi", "a4", 600, "A", "Sm", 8, 307},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const IROp op{.op = "barcode", .value = c.value, .size = c.size};
    const auto pages = PlanDocument(c.dpi, c.dpi, 0, 0, PaperFeed::Continuous, DefaultMeasurer(),
                                    {}, Normalize(WithOps(c.paper, {op})))
                           .value();
    ASSERT_EQ(pages.size(), 1u);
    const auto bars = OfKind(pages[0].commands, DrawCmdKind::FillRect);
    const Code128Symbol symbol = EncodeCode128B(c.value);
    ASSERT_EQ(bars.size(), symbol.runs.size());
    EXPECT_EQ(bars[0].w, symbol.runs[0].width * c.module);
    EXPECT_EQ(bars[0].h, c.bar_height);
    // From the start of the first bar to the end of the last one is the total width less the 20
    // modules of quiet zone.
    EXPECT_EQ(bars.back().x + bars.back().w - bars[0].x, (symbol.total_width - 20) * c.module);
  }
}

TEST(PlaceSymbols, BlankValuesDrawNothingAndKeepTheCursor) {
  for (const char* op : {"barcode", "qr"}) {
    SCOPED_TRACE(op);
    const auto cmds =
        PlanOne(WithOps("80mm", {IROp{.op = op, .value = " \t ", .caption = "cap"}, kMarker}));
    // A blank value drops the caption too, so the marker is the single command and sits at the top
    // margin.
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ(cmds[0].y, 16);
  }
}

TEST(PlaceQR, SmallSymbolModules) {
  const IROp op{
      .op = "qr", .align = "center", .value = "TK-1024", .caption = "Scan me", .size = "sm"};
  const auto cmds = PlanOne(WithOps("80mm", {op, kMarker}));
  const QRMatrix matrix = EncodeQR("TK-1024");
  // 20 mm is 160 dots, and 160 / (21 + 4) gives the module of 6 and the side of 150 used below.
  ASSERT_EQ(matrix.size, 21);
  // Module 6, side 150, centred at 16 + (607 - 150) / 2 = 244.
  const std::int64_t left = 244, top = 16, module = 6;
  std::vector<DrawCmd> want;
  for (int row = 0; row < 21; ++row)
    for (int col = 0; col < 21; ++col)
      if (matrix.At(row, col))
        want.push_back(DrawCmd{.kind = DrawCmdKind::FillRect,
                               .x = left + (col + 2) * module,
                               .y = top + (row + 2) * module,
                               .w = module,
                               .h = module});
  ASSERT_FALSE(want.empty());
  // The corner module of a QR finder pattern is dark, so the first rectangle sits just inside the
  // quiet zone: 2 modules of 6 dots.
  EXPECT_EQ(want[0].x, left + 12);
  EXPECT_EQ(want[0].y, top + 12);
  // Compares whole commands in sequence, so the row-by-row drawing order is checked along with the
  // squares.
  EXPECT_EQ(OfKind(cmds, DrawCmdKind::FillRect), want);

  const auto texts = OfKind(cmds, DrawCmdKind::Text);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].text, "Scan me");
  EXPECT_EQ(texts[0].y, 16 + 150 + 4);
  EXPECT_EQ(texts[0].font, FontSpec{.height_px = 20});  // a plain face, unlike barcodes
  // Top margin, symbol, gap, caption height, gap.
  EXPECT_EQ(texts[1].y, 16 + 150 + 4 + 20 + 4);
}

TEST(PlaceQR, NarrowBandShrinksModules) {
  struct Case {
    // The box is 25 modules wide. 60 dots give 2, which needs 50 and fits; 40 give 1, raised to 2,
    // which needs 50 and drops back to 1; 20 give 0, raised to 1.
    std::int64_t page_width, module;
  } cases[] = {{60, 2}, {40, 1}, {20, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page_width);
    // Pages under 100 dots keep no side margin: the band is the whole page.
    const auto cmds =
        PlanOne(WithOps("80mm", {IROp{.op = "qr", .value = "x", .size = "lg"}}), {}, c.page_width);
    const auto modules = OfKind(cmds, DrawCmdKind::FillRect);
    ASSERT_FALSE(modules.empty());
    EXPECT_EQ(modules[0].w, c.module);
    // The symbol's box starts at 0 here, so the first dark module is offset by the quiet zone
    // alone.
    EXPECT_EQ(modules[0].x, 2 * c.module);
  }
}

// Pictures grow as well as shrink: 10 x 1 is limited by the width, scaled by 42.4 and rounded to
// 424 x 42. A side below 1 gives 0 x 0.
TEST(FitAspect, ScalesToTouchTheBox) {
  struct Case {
    std::int64_t w, h, max_w, max_h, want_w, want_h;
  } cases[] = {
      {100, 50, 400, 190, 380, 190}, {1000, 1000, 424, 190, 190, 190},
      {10, 1, 424, 190, 424, 42},    {0, 10, 424, 190, 0, 0},
      {10, -1, 424, 190, 0, 0},      {40, 20, 0, 190, 40, 20},  // no room: own size
      {3000, 1, 424, 190, 424, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    EXPECT_EQ(FitAspect(c.w, c.h, c.max_w, c.max_h), std::pair(c.want_w, c.want_h));
  }
}

// These tests depend on the size and identity of the bitmap, not on its pixels.
std::shared_ptr<const GreyBitmap> Picture(std::int64_t w, std::int64_t h) {
  return std::make_shared<GreyBitmap>(static_cast<int>(w), static_cast<int>(h));
}

// Percentages of 0, 101 and 150 fall back to 70, and the square logo is then limited by its height
// of 190. At 100 % a 10 x 1 picture fills 607 dots and its height of 60.7 rounds to 61. Five
// pixels come to 11 dots and are raised to 24.
TEST(PlaceImage, BoxesFromPercentAndPixels) {
  struct Case {
    const char* name;
    std::int64_t w, h, pct, height_px;
    const char* align;
    std::int64_t x, box_w, box_h;
  } cases[] = {
      // 70 % of 607 = 424 wide, 90 px at 96 dpi = 190 dots tall.
      {"wide logo", 100, 50, 0, 0, "", 16, 380, 190},
      {"square logo centred", 1000, 1000, 150, 0, "center", 16 + (607 - 190) / 2, 190, 190},
      {"right", 1000, 1000, 101, 0, "right", 16 + 607 - 190, 190, 190},
      {"full width", 10, 1, 100, 0, "", 16, 607, 61},
      {"minimum height", 1000, 1000, 0, 5, "", 16, 24, 24},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> asked;
    auto bitmap = Picture(c.w, c.h);
    // Capturing by reference works because planning finishes before `asked` and `bitmap` go out of
    // scope.
    PictureSource source = [&](std::string_view url) -> Result<std::shared_ptr<const GreyBitmap>> {
      asked.emplace_back(url);
      return bitmap;
    };
    const IROp op{.op = "image",
                  .align = c.align,
                  .url = " https://x/logo.png ",
                  .max_width_pct = c.pct,
                  .max_height_px = c.height_px};
    const auto cmds = PlanOne(WithOps("80mm", {op, kMarker}), source);
    // The single entry also shows that the source was asked once.
    EXPECT_EQ(asked, std::vector<std::string>{" https://x/logo.png "});  // passed untrimmed
    ASSERT_EQ(cmds.size(), 2u);
    // Comparing shared_ptr values compares addresses, so this also checks that the command refers
    // to the very bitmap the source returned and not to a copy.
    EXPECT_EQ(cmds[0], (DrawCmd{.kind = DrawCmdKind::Bitmap,
                                .x = c.x,
                                .y = 16,
                                .w = c.box_w,
                                .h = c.box_h,
                                .bitmap = bitmap}));
    // Two gaps of 4 follow a picture.
    EXPECT_EQ(cmds[1].y, 16 + c.box_h + 8);
  }
}

TEST(PlaceImage, MissingPicturesLeaveNoTrace) {
  const PictureSource failing = [](std::string_view) -> Result<std::shared_ptr<const GreyBitmap>> {
    return Fail("logo download failed");
  };
  // A successful result that holds a null pointer, as opposed to the error above.
  const PictureSource null = [](std::string_view) -> Result<std::shared_ptr<const GreyBitmap>> {
    return nullptr;
  };
  const PictureSource empty = [](std::string_view) -> Result<std::shared_ptr<const GreyBitmap>> {
    return Picture(0, 10);
  };
  // This source would deliver a picture, so the case that uses it is skipped for its blank URL
  // alone.
  const PictureSource fine = [](std::string_view) -> Result<std::shared_ptr<const GreyBitmap>> {
    return Picture(10, 10);
  };
  struct Case {
    const char* name;
    const PictureSource* source;
    const char* url;
  } cases[] = {{"no source", nullptr, "logo"},
               {"error", &failing, "logo"},
               {"null", &null, "logo"},
               {"empty bitmap", &empty, "logo"},
               {"blank url", &fine, " \t"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto cmds = PlanOne(WithOps("80mm", {IROp{.op = "image", .url = c.url}, kMarker}),
                              c.source ? *c.source : PictureSource{});
    // The marker alone at the top margin means the image drew nothing and moved nothing.
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ(cmds[0].y, 16);
  }
}

}  // namespace
}  // namespace tarnwick::layout
