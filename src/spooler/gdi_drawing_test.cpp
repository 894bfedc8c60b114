/*
 * Checks the conversion from page to device units on plain values, without a printer. Two tests
 * plan the typical order through the PDF planner with a small logo and compare the operations with
 * the page's own commands, first at the PDF's resolution and then at another one with offsets. The
 * third builds two commands by hand to reach the lower limits on size.
 */
#include "spooler/gdi_drawing.h"

#include <gtest/gtest.h>

#include <memory>

#include "document/document_testing.h"
#include "layout/filled_rects.h"
#include "pdf/pdf.h"

namespace tarnwick::spooler {
namespace {

// A 5 x 2 grey logo, so its rows need padding.
std::shared_ptr<const images::GreyBitmap> Logo() {
  // Each dot holds its own index, so a byte or row in the wrong place shows when the padded rows
  // are compared.
  auto logo = std::make_shared<images::GreyBitmap>(5, 2);
  for (int i = 0; i < 10; ++i)
    logo->dots[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
  return logo;
}

// The typical order as the PDF plans it: logo, texts (one inverted), rules, QR and barcode.
layout::Page PlannedOrder() {
  const auto logo = Logo();
  // The picture lookup answers with this logo whatever source it is asked for, so planning fetches
  // nothing.
  auto planned = pdf::PlanPDFPages(document::Normalize(document::testing::TypicalOrder()),
                                   [&](std::string_view) { return logo; });
  EXPECT_TRUE(planned.has_value());
  EXPECT_EQ(planned->pages.size(), 1u);
  return planned->pages.at(0);
}

// Picks out one kind of operation and keeps the order, so the results can be matched with the
// page's commands by index.
template <class T>
std::vector<T> OnlyOf(const std::vector<DeviceOp>& ops) {
  std::vector<T> out;
  for (const DeviceOp& op : ops) {
    if (const T* t = std::get_if<T>(&op)) out.push_back(*t);
  }
  return out;
}

TEST(GDIDrawing, AtThePDFsResolutionEveryCommandKeepsItsDots) {
  const layout::Page page = PlannedOrder();
  // At 203 dpi on both axes and without offsets the scale factor is 1, so the expected rectangles
  // are the page's own numbers.
  const std::vector<DeviceOp> ops = DeviceOpsOf(page, {203, 203, 0, 0});

  std::vector<DeviceRect> want_rects;
  std::size_t texts = 0, bitmaps = 0;
  for (const layout::DrawCmd& cmd : page.commands) {
    texts += cmd.kind == layout::DrawCmdKind::Text && !cmd.text.empty();
    bitmaps += cmd.kind == layout::DrawCmdKind::Bitmap;
    for (const layout::DotRect& r : layout::FilledRects(cmd)) {
      // The same filter as in DeviceOpsOf: an empty rectangle gives no operation, and one extra
      // entry here would shift the whole comparison.
      if (r.w > 0 && r.h > 0) want_rects.push_back({r.x, r.y, r.w, r.h, !r.black});
    }
  }
  // Two empty lists would compare equal too, so the count makes sure there is something to
  // compare.
  EXPECT_GT(want_rects.size(), 300u) << "QR modules and bars are rectangles";
  EXPECT_EQ(OnlyOf<DeviceRect>(ops), want_rects);
  EXPECT_EQ(OnlyOf<DeviceText>(ops).size(), texts);
  ASSERT_EQ(bitmaps, 1u);
  const DeviceBitmap logo = OnlyOf<DeviceBitmap>(ops).at(0);
  EXPECT_EQ(logo.width, 5);
  EXPECT_EQ(logo.height, 2);
  EXPECT_EQ(logo.rows, (std::vector<std::uint8_t>{0, 1, 2, 3, 4, 0xff, 0xff, 0xff,  //
                                                  5, 6, 7, 8, 9, 0xff, 0xff, 0xff}));
  const auto inverted = OnlyOf<DeviceText>(ops);
  EXPECT_TRUE(std::any_of(inverted.begin(), inverted.end(),
                          [](const DeviceText& t) { return t.white && t.text == " Thank you! "; }));
}

TEST(GDIDrawing, ScaledToThePrintersResolutionAndPrintableArea) {
  const layout::Page page = PlannedOrder();
  // Resolution and offset differ between the axes, so swapping x and y would give other numbers.
  const DeviceGeometry device{600, 300, 25, 40};
  const std::vector<DeviceOp> ops = DeviceOpsOf(page, device);
  // An inch of 203 dots becomes 600 - 25 = 575.
  const auto scale_x = [](std::int64_t dots) {
    return std::llround(static_cast<double>(dots) * 600.0 / 203.0) - 25;
  };

  // Text: the PDF's baseline and size, in the printer's units, in the PDF's faces.
  const layout::DrawCmd* title = nullptr;
  for (const auto& cmd : page.commands) {
    if (cmd.text == "TARNWICK CAFE") title = &cmd;
  }
  ASSERT_NE(title, nullptr);
  const std::vector<DeviceText> texts = OnlyOf<DeviceText>(ops);
  const auto t = std::find_if(texts.begin(), texts.end(),
                              [](const DeviceText& d) { return d.text == "TARNWICK CAFE"; });
  ASSERT_NE(t, texts.end());
  const double size = static_cast<double>(title->font.height_px);
  EXPECT_EQ(t->x, scale_x(title->x));
  // The ratio is written out as 0.82, so a change to the layout's own constant makes this
  // comparison fail.
  EXPECT_EQ(t->baseline,
            std::llround((static_cast<double>(title->y) + 0.82 * size) * 300.0 / 203.0) - 40);
  EXPECT_EQ(t->height, std::llround(size * 300.0 / 203.0));
  EXPECT_EQ(t->face, kSansFace);

  // Rectangles that touch on the page touch on the paper: no gaps between bars or QR modules.
  std::vector<layout::DotRect> dots;
  for (const auto& cmd : page.commands) {
    for (const auto& r : layout::FilledRects(cmd)) {
      if (r.w > 0 && r.h > 0) dots.push_back(r);
    }
  }
  const std::vector<DeviceRect> rects = OnlyOf<DeviceRect>(ops);
  ASSERT_EQ(rects.size(), dots.size());
  // Both edges are compared instead of the width, because the right edge must land where a
  // neighbour starting at that dot begins. Bars of equal width may therefore differ by a unit. A
  // dot is nearly three units wide at 600 dpi, so the one-unit minimum plays no part here.
  for (std::size_t i = 0; i < rects.size(); ++i) {
    EXPECT_EQ(rects[i].x, scale_x(dots[i].x));
    EXPECT_EQ(rects[i].x + rects[i].w, scale_x(dots[i].x + dots[i].w));
  }
}

TEST(GDIDrawing, ThinShapesKeepOneUnitAtLowResolutions) {
  layout::Page page;
  layout::DrawCmd rule;
  rule.kind = layout::DrawCmdKind::FillRect;
  rule.x = 10;
  rule.y = 10;
  rule.w = 100;
  rule.h = 1;
  page.commands.push_back(rule);
  layout::DrawCmd tiny;
  tiny.kind = layout::DrawCmdKind::Text;
  tiny.text = "x";
  tiny.font.height_px = 1;  // the PDF draws it at 5 pt
  page.commands.push_back(tiny);

  const std::vector<DeviceOp> ops = DeviceOpsOf(page, {72, 72, 0, 0});
  ASSERT_EQ(ops.size(), 2u);
  // Across, 10 and 110 dots scale to 3.55 and 39.01, hence x 4 and width 35. Down, 10 and 11 dots
  // both round to 4, so the height is raised to 1.
  EXPECT_EQ(std::get<DeviceRect>(ops[0]), (DeviceRect{4, 4, 35, 1, false}));
  // At 72 dpi a point is one unit, so the 5 pt minimum gives a height of 5.
  EXPECT_EQ(std::get<DeviceText>(ops[1]).height, 5);
}

}  // namespace
}  // namespace tarnwick::spooler
