// Text wrapping for the page planner. Input layout: two bytes of width (signed, so widths below 1
// occur), one byte of font height, one byte of style flags, then the text.
#include "layout/wrap.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/utf8.h"
#include "fuzz_check.h"
#include "layout/measure.h"

using namespace tarnwick;

namespace {

// True when `line` holds exactly one code point (as utf8::Next steps), which no wrap can split.
bool SingleCodePoint(std::string_view line) {
  std::size_t pos = 0;
  utf8::Next(line, pos);
  return pos == line.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest = fuzz::AsText(data, size);
  const auto hi = fuzz::TakeByte(rest);
  const auto lo = fuzz::TakeByte(rest);
  const auto width = static_cast<std::int64_t>(static_cast<std::int16_t>((hi << 8) | lo));
  const auto height = fuzz::TakeByte(rest);
  const auto flags = fuzz::TakeByte(rest);
  layout::FontSpec font;
  font.height_px = height;
  font.bold = (flags & 1) != 0;
  font.underline = (flags & 2) != 0;
  font.mono = (flags & 4) != 0;
  const layout::TextMeasurer& measurer = layout::DefaultMeasurer();

  const std::int64_t whole = measurer.MeasureWidth(rest, font);
  FUZZ_CHECK(whole >= 0);

  const auto lines = layout::WrapByPixelWidth(rest, width, font, measurer);
  if (width < 1) {
    FUZZ_CHECK(lines.size() == 1 && lines[0] == rest);
    return 0;
  }
  if (rest.find('\n') == std::string_view::npos && !rest.ends_with('\r') && !lines.empty() &&
      whole <= width) {
    FUZZ_CHECK(lines.size() == 1 && lines[0] == rest);  // a paragraph that fits is kept exactly
  }
  for (const std::string& line : lines) {
    FUZZ_CHECK(line.find('\n') == std::string::npos);
    FUZZ_CHECK(!line.empty());
    FUZZ_CHECK(measurer.MeasureWidth(line, font) <= width || SingleCodePoint(line));
  }
  return 0;
}
