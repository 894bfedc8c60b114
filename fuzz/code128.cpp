// Code 128 B for order numbers: any bytes give a well-formed symbol of the printable ones.
#include "symbols/code128.h"

#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"

using namespace tarnwick;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::int64_t n = 0;
  for (std::size_t i = 0; i < size; ++i) n += (data[i] >= 0x20 && data[i] <= 0x7E) ? 1 : 0;
  if (n == 0) n = 1;  // "0"
  const symbols::Code128Symbol sym = symbols::EncodeCode128B(fuzz::AsText(data, size));
  FUZZ_CHECK(static_cast<std::int64_t>(sym.runs.size()) == 3 * n + 10);
  FUZZ_CHECK(sym.total_width == 11 * n + 55);

  constexpr std::int64_t kQuiet = 10;
  FUZZ_CHECK(sym.runs.front().x == kQuiet);
  std::int64_t end = 0;
  std::int64_t black = 0;
  for (const symbols::BarcodeRun& run : sym.runs) {
    FUZZ_CHECK(run.black);
    FUZZ_CHECK(run.width >= 1 && run.width <= 4);
    if (end > 0) FUZZ_CHECK(run.x - end >= 1 && run.x - end <= 4);  // a space between bars
    end = run.x + run.width;
    black += run.width;
  }
  FUZZ_CHECK(end == sym.total_width - kQuiet);
  // The bars of every Code 128 symbol, the stop symbol included, add up to an even width.
  FUZZ_CHECK(black % 2 == 0);
  return 0;
}
