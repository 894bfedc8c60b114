// Linear Code 128 symbols in code set B only (ISO/IEC 15417), as bars in module units. Pixels,
// bar height and position are the page planner's business.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace tarnwick::symbols {

// One bar of a linear barcode. The encoder only emits bars; spaces are the gaps between runs.
struct BarcodeRun {
  std::int64_t x = 0;      // left edge in modules from the left edge of the left quiet zone
  std::int64_t width = 0;  // 1 to 4 modules
  bool black = true;

  bool operator==(const BarcodeRun&) const = default;
};

struct Code128Symbol {
  std::vector<BarcodeRun> runs;
  std::int64_t total_width = 0;  // modules, both 10-module quiet zones included
};

// Keeps only the bytes 0x20..0x7E of `text` (an empty result encodes "0"): start B, the data, the
// modulo-103 check value and stop. Never fails; n kept characters give 3n + 10 runs and a total
// width of 11n + 55 modules.
Code128Symbol EncodeCode128B(std::string_view text);

}  // namespace tarnwick::symbols
