// The receipt symbol encoders and the line wrapper, side by side with the peer libraries doing the
// same work on the same input: libqrencode for QR (level M, 8-bit mode) and zint for Code 128.
#include <benchmark/benchmark.h>

#include <string>

#include "layout/measure.h"
#include "layout/wrap.h"
#include "symbols/code128.h"
#include "symbols/qr.h"

#if __has_include(<qrencode.h>)
#include <qrencode.h>
// Exported by libqrencode but left out of its public header; forces one mask pattern.
// NOLINTNEXTLINE(readability-identifier-naming): the library's own name
extern "C" QRcode* QRcode_encodeMask(QRinput* input, int mask);
#define TARNWICK_HAVE_QRENCODE 1
#endif

#if __has_include(<zint.h>)
#include <zint.h>
#define TARNWICK_HAVE_ZINT 1
#endif

namespace {

using namespace tarnwick::layout;
using namespace tarnwick::symbols;

std::string QrInput(std::int64_t n) {
  const std::string url = "https://shop.example.com/my-account/view-order/1024/?key=wc_order_";
  std::string s;
  while (static_cast<std::int64_t>(s.size()) < n) s += url;
  return s.substr(0, static_cast<std::size_t>(n));
}

std::string Code128Input(std::int64_t n) {
  if (n <= 7) return "TK-1024";
  return std::string("ORDER TK-1024 / SHIP 2026-12-20 / BOX 3/4")
      .substr(0, static_cast<std::size_t>(n));
}

void BmEncodeQr(benchmark::State& state) {
  const std::string text = QrInput(state.range(0));
  for (auto _ : state) {
    QRMatrix m = EncodeQR(text);
    benchmark::DoNotOptimize(m);
  }
}
BENCHMARK(BmEncodeQr)->Arg(14)->Arg(63)->Arg(106);

#ifdef TARNWICK_HAVE_QRENCODE
// libqrencode's ordinary call: it scores all eight masks and keeps the best.
void BmQRencodeDefault(benchmark::State& state) {
  const std::string text = QrInput(state.range(0));
  const auto* data = reinterpret_cast<const unsigned char*>(text.data());
  for (auto _ : state) {
    QRcode* code = QRcode_encodeData(static_cast<int>(text.size()), data, 0, QR_ECLEVEL_M);
    benchmark::DoNotOptimize(code);
    QRcode_free(code);
  }
}
BENCHMARK(BmQRencodeDefault)->Arg(14)->Arg(63)->Arg(106);

// The same work as EncodeQR: one fixed mask (libqrencode's mask 0 is pattern 000).
void BmQRencodeMask000(benchmark::State& state) {
  const std::string text = QrInput(state.range(0));
  const auto* data = reinterpret_cast<const unsigned char*>(text.data());
  for (auto _ : state) {
    QRinput* input = QRinput_new2(0, QR_ECLEVEL_M);
    QRinput_append(input, QR_MODE_8, static_cast<int>(text.size()), data);
    QRcode* code = QRcode_encodeMask(input, 0);
    benchmark::DoNotOptimize(code);
    QRcode_free(code);
    QRinput_free(input);
  }
}
BENCHMARK(BmQRencodeMask000)->Arg(14)->Arg(63)->Arg(106);
#endif

void BmEncodeCode128B(benchmark::State& state) {
  const std::string text = Code128Input(state.range(0));
  for (auto _ : state) {
    Code128Symbol s = EncodeCode128B(text);
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BmEncodeCode128B)->Arg(7)->Arg(40);

#ifdef TARNWICK_HAVE_ZINT
// A fresh symbol per value, as a caller without state would use it.
void BmZintCode128B(benchmark::State& state) {
  const std::string text = Code128Input(state.range(0));
  const auto* data = reinterpret_cast<const unsigned char*>(text.data());
  for (auto _ : state) {
    zint_symbol* symbol = ZBarcode_Create();
    symbol->symbology = BARCODE_CODE128B;
    const int rc = ZBarcode_Encode(symbol, data, static_cast<int>(text.size()));
    benchmark::DoNotOptimize(rc);
    benchmark::DoNotOptimize(symbol->width);
    ZBarcode_Delete(symbol);
  }
}
BENCHMARK(BmZintCode128B)->Arg(7)->Arg(40);

// One symbol reused across values (ZBarcode_Clear between them): zint's cheapest use.
void BmZintCode128BReused(benchmark::State& state) {
  const std::string text = Code128Input(state.range(0));
  const auto* data = reinterpret_cast<const unsigned char*>(text.data());
  zint_symbol* symbol = ZBarcode_Create();
  for (auto _ : state) {
    ZBarcode_Clear(symbol);
    symbol->symbology = BARCODE_CODE128B;
    const int rc = ZBarcode_Encode(symbol, data, static_cast<int>(text.size()));
    benchmark::DoNotOptimize(rc);
    benchmark::DoNotOptimize(symbol->width);
  }
  ZBarcode_Delete(symbol);
}
BENCHMARK(BmZintCode128BReused)->Arg(7)->Arg(40);
#endif

void BmWrapParagraph(benchmark::State& state) {
  const std::string words = "Fragile item — please pack with bubble wrap & leave at front porch. ";
  std::string paragraph;
  while (paragraph.size() < 2000) paragraph += words;
  paragraph.resize(2000);
  const FontSpec font{.height_px = 24};
  for (auto _ : state) {
    auto lines = WrapByPixelWidth(paragraph, 751, font, DefaultMeasurer());
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(state.iterations() * 2000);
}
BENCHMARK(BmWrapParagraph);

}  // namespace
