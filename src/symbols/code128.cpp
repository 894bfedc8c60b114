// Code 128 (ISO/IEC 15417), code set B only: start B, one symbol value per character, the
// modulo-103 check value, stop. No shifts, code set changes or FNC characters.
#include "symbols/code128.h"

#include <array>
#include <cstddef>

namespace tarnwick::symbols {
namespace {

constexpr int kStartB = 104;
constexpr int kStop = 106;
constexpr int kCheckModulus = 103;
constexpr unsigned char kFirstPrintable = 0x20;  // space: value 0 in code set B
constexpr unsigned char kLastPrintable = 0x7E;   // tilde: value 94
constexpr std::int64_t kQuietZone = 10;          // modules on each side
constexpr std::string_view kEmptyValue = "0";

// Element widths in modules, bar first and alternating with spaces, indexed by symbol value.
// Values 0-105 have three bars and three spaces (11 modules); the stop has a final bar (13).
constexpr std::array<std::string_view, 107> kPatterns = {
    "212222", "222122", "222221",  "121223", "121322", "131222", "122213", "122312",  //   0-7
    "132212", "221213", "221312",  "231212", "112232", "122132", "122231", "113222",  //   8-15
    "123122", "123221", "223211",  "221132", "221231", "213212", "223112", "312131",  //  16-23
    "311222", "321122", "321221",  "312212", "322112", "322211", "212123", "212321",  //  24-31
    "232121", "111323", "131123",  "131321", "112313", "132113", "132311", "211313",  //  32-39
    "231113", "231311", "112133",  "112331", "132131", "113123", "113321", "133121",  //  40-47
    "313121", "211331", "231131",  "213113", "213311", "213131", "311123", "311321",  //  48-55
    "331121", "312113", "312311",  "332111", "314111", "221411", "431111", "111224",  //  56-63
    "111422", "121124", "121421",  "141122", "141221", "112214", "112412", "122114",  //  64-71
    "122411", "142112", "142211",  "241211", "221114", "413111", "241112", "134111",  //  72-79
    "111242", "121142", "121241",  "114212", "124112", "124211", "411212", "421112",  //  80-87
    "421211", "212141", "214121",  "412121", "111143", "111341", "131141", "114113",  //  88-95
    "114311", "411113", "411311",  "113141", "114131", "311141", "411131", "211412",  //  96-103
    "211214", "211232", "2331112",                                                    // 104-106
};

// Every symbol character spans 11 modules with an even number of bar modules (the standard's
// parity rule); a typo in the table breaks one of the two.
constexpr bool PatternsWellFormed() {
  for (std::size_t v = 0; v < kPatterns.size(); ++v) {
    int total = 0, bars = 0;
    for (std::size_t j = 0; j < kPatterns[v].size(); ++j) {
      const int d = kPatterns[v][j] - '0';
      if (d < 1 || d > 4) return false;
      total += d;
      if (j % 2 == 0) bars += d;
    }
    const bool stop = v == kStop;
    if (total != (stop ? 13 : 11) || bars % 2 != 0 || kPatterns[v].size() != (stop ? 7u : 6u)) {
      return false;
    }
  }
  return true;
}
static_assert(PatternsWellFormed());

// The bars of every symbol character as (offset from its left edge, width), read from the
// pattern table once at compile time.
struct Bars {
  int count = 0;  // 3, or 4 for the stop
  std::array<std::int8_t, 4> offset{};
  std::array<std::int8_t, 4> width{};
  std::int8_t span = 0;  // modules, 11 or 13
};

constexpr std::array<Bars, kPatterns.size()> kBars = [] {
  std::array<Bars, kPatterns.size()> all{};
  for (std::size_t v = 0; v < kPatterns.size(); ++v) {
    int x = 0;
    for (std::size_t j = 0; j < kPatterns[v].size(); ++j) {
      const int d = kPatterns[v][j] - '0';
      if (j % 2 == 0) {
        all[v].offset[all[v].count] = static_cast<std::int8_t>(x);
        all[v].width[all[v].count] = static_cast<std::int8_t>(d);
        ++all[v].count;
      }
      x += d;
    }
    all[v].span = static_cast<std::int8_t>(x);
  }
  return all;
}();

BarcodeRun* AppendSymbol(int value, std::int64_t& x, BarcodeRun* out) {
  const Bars& bars = kBars[static_cast<std::size_t>(value)];
  for (int i = 0; i < bars.count; ++i) {
    *out++ = BarcodeRun{.x = x + bars.offset[i], .width = bars.width[i], .black = true};
  }
  x += bars.span;
  return out;
}

}  // namespace

Code128Symbol EncodeCode128B(std::string_view text) {
  std::size_t kept = 0;
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= kFirstPrintable && b <= kLastPrintable) ++kept;
  }
  if (kept == 0) {
    text = kEmptyValue;
    kept = 1;
  }

  Code128Symbol symbol;
  symbol.runs.resize(3 * kept + 10);
  BarcodeRun* out = symbol.runs.data();
  std::int64_t x = kQuietZone;
  out = AppendSymbol(kStartB, x, out);
  std::int64_t checksum = kStartB;
  std::int64_t weight = 1;
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < kFirstPrintable || b > kLastPrintable) continue;
    const int value = b - kFirstPrintable;
    checksum = (checksum + value * weight) % kCheckModulus;
    ++weight;
    out = AppendSymbol(value, x, out);
  }
  out = AppendSymbol(static_cast<int>(checksum), x, out);
  AppendSymbol(kStop, x, out);
  symbol.total_width = x + kQuietZone;
  return symbol;
}

}  // namespace tarnwick::symbols
