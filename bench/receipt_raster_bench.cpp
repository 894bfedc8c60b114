// Print layouts on receipt printers: a typical 80 mm order (logo, 30 lines, a QR code, a Code 128
// barcode) planned at the printer's dots, drawn and written as GS v 0 raster bands, beside the
// same picture written by a plain one-command GS v 0 writer; and one preview line that its code
// page cannot hold, drawn as a picture.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "document/document_testing.h"
#include "escpos/escpos.h"
#include "escpos/raster.h"
#include "escpos/receipt_printer.h"
#include "escpos/text_picture.h"
#include "layout/raster.h"
#include "spooler/receipt.h"
#include "spooler/receipt_faces.h"

namespace {

using namespace tarnwick;

// A 600 x 200 grey logo, as stores upload them.
std::shared_ptr<const images::GreyBitmap> Logo() {
  auto logo = std::make_shared<images::GreyBitmap>(600, 200);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 600; ++x)
      logo->Row(y)[x] = static_cast<std::uint8_t>((x * 7 + y * 3) % 256);
  }
  return logo;
}

struct Order {
  std::shared_ptr<const images::GreyBitmap> logo = Logo();
  document::NormalizedDocument doc = document::Normalize(document::testing::TypicalOrder());
  layout::PictureSource pictures =
      [this](std::string_view) -> Result<std::shared_ptr<const images::GreyBitmap>> {
    return logo;
  };
};

// The whole job: plan, draw, raster bands, feed and cut; the faces warmed by the first run.
void BmTypicalOrderToRaster(benchmark::State& state) {
  const Order order;
  const layout::TextFaces& faces = spooler::SystemReceiptFaces();
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto ticket = spooler::LayoutTicket(order.doc, faces, order.pictures);
    bytes = ticket ? ticket->size() : 0;
    benchmark::DoNotOptimize(ticket);
  }
  // The same picture as one plain GS v 0 command: its 8-byte header and every row, no more.
  auto pages = spooler::PlanTicket(order.doc, faces, order.pictures);
  const layout::Page& page = pages->front();
  const std::int64_t rows = layout::PageBottom(page) + layout::MmToPx(2, escpos::kReceiptDPI);
  const std::size_t plain = 8 + static_cast<std::size_t>(escpos::kDots80mm / 8 * rows);
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["plain_bytes"] = static_cast<double>(plain);
  state.counters["ratio"] = static_cast<double>(bytes) / static_cast<double>(plain);
}
BENCHMARK(BmTypicalOrderToRaster)->Unit(benchmark::kMillisecond);

// Drawing alone: the planned page to dots, band by band.
void BmTypicalOrderDraw(benchmark::State& state) {
  const Order order;
  const layout::TextFaces& faces = spooler::SystemReceiptFaces();
  auto pages = spooler::PlanTicket(order.doc, faces, order.pictures);
  const layout::Page& page = pages->front();
  const std::int64_t rows = layout::PageBottom(page) + 16;
  for (auto _ : state) {
    layout::PageRaster raster(page, escpos::kDots80mm, faces);
    for (std::int64_t top = 0; top < rows; top += escpos::kMaxBandRows) {
      auto band = raster.Rows(top, static_cast<int>(std::min<std::int64_t>(256, rows - top)));
      benchmark::DoNotOptimize(band);
    }
  }
}
BENCHMARK(BmTypicalOrderDraw)->Unit(benchmark::kMillisecond);

// One ticket line with Chinese on a PC858 ticket, drawn in the printer's cells.
void BmTextLineAsPicture(benchmark::State& state) {
  const std::vector<std::string> lines = {
      "2x \xe4\xb8\xad\xe6\x96\x87\xe8\x8c\xb6 Green tea  7.00"};
  const escpos::CellGlyphs& glyphs = spooler::SystemCellGlyphs();
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string ticket = escpos::BuildTicket(lines, "cp858", glyphs, escpos::kDots80mm);
    bytes = ticket.size();
    benchmark::DoNotOptimize(ticket);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BmTextLineAsPicture)->Unit(benchmark::kMicrosecond);

}  // namespace
