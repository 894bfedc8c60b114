// Print previews of raw receipts: a typical 80 mm receipt (logo raster, 30 text lines, a QR code,
// a Code 128 barcode, a cut) interpreted onto the roll, and then written as a PNG file.
#include <benchmark/benchmark.h>

#include <string>

#include "images/png_writer.h"
#include "ticket_preview/freetype_fonts.h"
#include "ticket_preview/preview_testing.h"
#include "ticket_preview/ticket_preview.h"

namespace {

using namespace tarnwick::ticket_preview;

// The whole request: bytes to PNG file, with the process's fonts warmed by the first run.
void BmTypicalReceiptPng(benchmark::State& state) {
  const std::string receipt = testing::TypicalReceipt();
  const Fonts& fonts = SystemFonts();
  const int dots = static_cast<int>(state.range(0));
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto png = RenderTicketPNG(receipt, dots, fonts);
    bytes = png ? png->size() : 0;
    benchmark::DoNotOptimize(png);
  }
  state.counters["png_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BmTypicalReceiptPng)->Arg(kDots80mm)->Arg(kDots58mm)->Unit(benchmark::kMillisecond);

// The interpreter alone.
void BmTypicalReceiptRoll(benchmark::State& state) {
  const std::string receipt = testing::TypicalReceipt();
  const Fonts& fonts = SystemFonts();
  int height = 0;
  for (auto _ : state) {
    MonoBitmap roll = RenderTicket(receipt, kDots80mm, fonts);
    height = roll.height;
    benchmark::DoNotOptimize(roll);
  }
  state.counters["dots_high"] = height;
}
BENCHMARK(BmTypicalReceiptRoll)->Unit(benchmark::kMillisecond);

// The PNG writer alone, on the same roll.
void BmTypicalReceiptEncode(benchmark::State& state) {
  const MonoBitmap roll = RenderTicket(testing::TypicalReceipt(), kDots80mm, SystemFonts());
  for (auto _ : state) {
    auto png = tarnwick::images::EncodeMonoPNG(roll);
    benchmark::DoNotOptimize(png);
  }
}
BENCHMARK(BmTypicalReceiptEncode)->Unit(benchmark::kMillisecond);

}  // namespace
