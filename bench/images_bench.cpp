// Logo conversion: a 600x200 PNG (a typical receipt logo) decoded and turned into the grey
// bottom-up bitmap the PDF embeds, and the conversion step alone.
#include <benchmark/benchmark.h>

#include <vector>

#include "images/image_decode.h"
#include "images/image_testing.h"

namespace tarnwick::images {
namespace {

std::string LogoPng() {
  constexpr int kWidth = 600, kHeight = 200;
  std::vector<testing::RGBA8> pixels;
  pixels.reserve(std::size_t{kWidth} * kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const bool ink = ((x / 20) + (y / 20)) % 3 == 0;
      const auto alpha = static_cast<std::uint8_t>(x < 40 ? x * 6 : 255);  // a soft left edge
      pixels.push_back(ink ? testing::RGBA8{200, 30, 40, alpha}
                           : testing::RGBA8{255, 255, 255, alpha});
    }
  return testing::EncodePng(kWidth, kHeight, pixels);
}

void BmDecodeImageToGreyPng600x200(benchmark::State& state) {
  const std::string png = LogoPng();
  for (auto _ : state) {
    auto bitmap = DecodeImageToGrey(png);
    benchmark::DoNotOptimize(bitmap);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(png.size()));
}
BENCHMARK(BmDecodeImageToGreyPng600x200);

void BmImageToGrey600x200(benchmark::State& state) {
  const auto picture = DecodeImage(LogoPng());
  if (!picture) {
    state.SkipWithError(picture.error().message.c_str());
    return;
  }
  for (auto _ : state) {
    auto bitmap = ImageToGrey(*picture);
    benchmark::DoNotOptimize(bitmap);
  }
}
BENCHMARK(BmImageToGrey600x200);

}  // namespace
}  // namespace tarnwick::images
