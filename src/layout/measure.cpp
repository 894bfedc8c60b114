#include "layout/measure.h"

#include <array>
#include <cmath>
#include <limits>
#include <string_view>

#include "base/utf8.h"

namespace tarnwick::layout {
namespace {

// Width factors in hundredths of the font height, so sums stay exact and halves round reliably.
constexpr std::int64_t kNarrow = 28;   // space and "ilI1.,:;|!'`"
constexpr std::int64_t kSlim = 36;     // "fjrt()-/"
constexpr std::int64_t kWide = 82;     // "mwMW@#%&"
constexpr std::int64_t kCapital = 68;  // other A-Z
constexpr std::int64_t kRegular = 52;  // other code points up to U+2E80
constexpr std::int64_t kRegularBold = 56;
// Past U+2E80: CJK radicals and ideographs, kana, Hangul, full-width forms, U+FFFD.
constexpr std::int64_t kFullWidth = 100;
constexpr std::int64_t kMonoAdvance = 60;  // Courier
constexpr char32_t kLastHalfWidth = 0x2E80;

// Factor per ASCII byte for the regular face; 0 marks "regular", filled in by weight at run time.
constexpr std::array<std::int64_t, 128> kASCIIFactors = [] {
  std::array<std::int64_t, 128> t{};
  for (char c = 'A'; c <= 'Z'; ++c) t[static_cast<unsigned char>(c)] = kCapital;
  // Later groups win over earlier ones, matching the ordered rules (I is narrow, M and W wide).
  for (char c : std::string_view("mwMW@#%&")) t[static_cast<unsigned char>(c)] = kWide;
  for (char c : std::string_view("fjrt()-/")) t[static_cast<unsigned char>(c)] = kSlim;
  for (char c : std::string_view(" ilI1.,:;|!'`")) t[static_cast<unsigned char>(c)] = kNarrow;
  return t;
}();

// round(hundredths × height ÷ 100), halves away from zero, saturating instead of overflowing.
std::int64_t ScaleHundredths(std::int64_t hundredths, std::int64_t height) {
  std::int64_t product = 0;
  if (__builtin_mul_overflow(hundredths, height, &product)) {
    const double wide =
        std::round(static_cast<double>(hundredths) * static_cast<double>(height) / 100.0);
    if (wide >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
    if (wide <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(wide);
  }
  return product >= 0 ? (product + 50) / 100 : -((-product + 50) / 100);
}

}  // namespace

std::int64_t ApproxPdfMeasurer::MeasureWidth(std::string_view text, const FontSpec& font) const {
  if (text.empty()) return 0;
  const std::int64_t regular = font.bold ? kRegularBold : kRegular;
  std::int64_t sum = 0;
  std::int64_t code_points = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto b = static_cast<unsigned char>(text[pos]);
    ++code_points;
    if (b < 0x80) {
      ++pos;
      const std::int64_t f = kASCIIFactors[b];
      sum += f != 0 ? f : regular;
      continue;
    }
    const char32_t rune = utf8::Next(text, pos);
    sum += rune > kLastHalfWidth ? kFullWidth : regular;
  }
  if (font.mono) return ScaleHundredths(code_points * kMonoAdvance, font.height_px);
  return ScaleHundredths(sum, font.height_px);
}

const ApproxPdfMeasurer& DefaultMeasurer() {
  static const ApproxPdfMeasurer instance;
  return instance;
}

FontSpec FontForScale(std::int64_t base_height, document::Scale scale, bool bold, bool underline) {
  FontSpec font{
      .height_px = base_height, .width_px = 0, .bold = bold, .underline = underline, .mono = false};
  switch (scale) {
    case document::Scale::DoubleHeight:
      font.height_px = ScaleHundredths(145, base_height);
      break;
    case document::Scale::DoubleWidth:
      font.height_px = ScaleHundredths(125, base_height);
      break;
    case document::Scale::Double:
      font.height_px = ScaleHundredths(175, base_height);
      font.bold = true;
      break;
    case document::Scale::Normal:
      break;
  }
  return font;
}

}  // namespace tarnwick::layout
