// Raw receipts come from the store as any bytes at all. Whatever they hold, the preview is a roll
// as wide as the paper, within the length cap, of black and white dots only, the same on every
// run, and its PNG file reads back dot for dot. Input layout: one byte picking the paper width
// (even: 80 mm, odd: 58 mm), then the ESC/POS bytes.
#include "ticket_preview/ticket_preview.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "images/png_writer.h"
#include "ticket_preview/freetype_fonts.h"
#include "ticket_preview/preview_testing.h"

using namespace tarnwick;
using namespace tarnwick::ticket_preview;

namespace {

// Cut mark below a roll cut short at the cap.
constexpr int kCapMark = 10;
// Rolls up to this many dots are also written and read back as PNG (the rest only cost time).
constexpr int kPNGCheckHeight = 3000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest = fuzz::AsText(data, size);
  const int dots = fuzz::TakeByte(rest) % 2 == 0 ? kDots80mm : kDots58mm;
  const Fonts& fonts = SystemFonts();

  const MonoBitmap roll = RenderTicket(rest, dots, fonts);
  FUZZ_CHECK(roll.width == dots);
  FUZZ_CHECK(roll.height >= 1 && roll.height <= kMaxTicketHeight + kCapMark);
  FUZZ_CHECK(roll.dots.size() == static_cast<std::size_t>(roll.width) * roll.height);
  for (std::uint8_t d : roll.dots) FUZZ_CHECK(d <= 1);

  if (rest.size() <= 1024) FUZZ_CHECK(RenderTicket(rest, dots, fonts) == roll);
  if (roll.height <= kPNGCheckHeight) {
    const auto png = images::EncodeMonoPNG(roll);
    FUZZ_CHECK(png.has_value());
    FUZZ_CHECK(testing::DecodePNG(*png) == roll);
  }
  return 0;
}
