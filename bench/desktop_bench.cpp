// Icon rendering at the web UI's favicon size and a large size, and lpstat parsing on a busy
// print server's output.
#include <benchmark/benchmark.h>

#include <string>

#include "desktop/icon.h"
#include "printer_discovery/printers.h"

namespace {

// Setting items to size * size makes the items rate one of pixels per second, so the 64 and 512
// rows can be compared directly. The png_bytes counter holds the last image's size.
void BmRenderIconPng(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string png = tarnwick::desktop::RenderIconPNG(size);
    bytes = png.size();
    benchmark::DoNotOptimize(png.data());
  }
  state.counters["png_bytes"] = static_cast<double>(bytes);
  state.SetItemsProcessed(state.iterations() * size * size);
}
BENCHMARK(BmRenderIconPng)->Arg(64)->Arg(512)->Unit(benchmark::kMillisecond);

std::string LpstatOutput(int lines) {
  std::string out;
  for (int i = 0; i < lines; ++i) {
    // With 200 lines, indexes 49, 99, 149 and 199 become error lines, leaving 196 queue lines
    // among which the parser has to tell them apart.
    if (i % 50 == 49) {
      out += "lpstat: unable to reach printer queue_" + std::to_string(i) + "\n";
      continue;
    }
    // The modulo makes names repeat: indexes 180 to 198 give Queue_0 to Queue_18 a second time.
    out += "Queue_" + std::to_string(i % 180) +
           " accepting requests since Sun 20 Dec 2026 06:30:00 AM UTC\n";
  }
  return out;
}

void BmParseLpstatPrinters(benchmark::State& state) {
  const std::string text = LpstatOutput(200);
  for (auto _ : state) {
    auto names = tarnwick::printer_discovery::ParseLpstatPrinters(text);
    benchmark::DoNotOptimize(names.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BmParseLpstatPrinters);

}  // namespace
