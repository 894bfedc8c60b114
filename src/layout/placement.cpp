/*
 * Turns barcode, QR and image operations into drawing commands at the cursor. Each placer sizes
 * its item and clears it with the document budget before it asks for room, so a refusal leaves the
 * cursor where it was. The cursor is read after EnsureRoom, because the room check may start a new
 * page. The placers return nothing: a refusal is a plain early return, and the planner learns of
 * it from the shared budget.
 */
#include "layout/placement.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/text.h"
#include "symbols/code128.h"
#include "symbols/qr.h"

namespace tarnwick::layout {

using document::Align;
using document::OpBarcode;
using document::OpImage;
using document::OpQr;
using document::SymbolFields;
using document::SymbolSize;
using images::GreyBitmap;
using symbols::BarcodeRun;
using symbols::Code128Symbol;
using symbols::EncodeCode128B;
using symbols::EncodeQR;
using symbols::QRMatrix;

namespace {

struct Caption {
  std::string text;  // trimmed; empty means none
  std::int64_t size = 0;
  std::int64_t reserved = 0;  // height the room check keeps for it
};

// The size is 85 % of the line height, truncated, and at least 12 dots: a line height of 24 gives
// 20. The reserved height includes the gap after the caption and is 0 without text, which matches
// what PlaceCaption advances by.
Caption CaptionOf(const SymbolFields& op, const Geometry& g) {
  Caption c;
  c.text = text::Trim(op.caption);
  c.size = MaxInt(12, static_cast<std::int64_t>(0.85 * static_cast<double>(g.line_height)));
  c.reserved = c.text.empty() ? 0 : c.size + g.gap;
  return c;
}

// Draws the caption at the cursor, aligned like its symbol, and moves below it.
void PlaceCaption(const Caption& caption, bool mono, Align align, CopyLayout& out) {
  // The callers have already counted this command in the budget and its height in the room check,
  // so neither is asked again here.
  if (caption.text.empty()) return;
  const Geometry& g = out.Geo();
  const FontSpec font{.height_px = caption.size, .mono = mono};
  DrawCmd c;
  c.kind = DrawCmdKind::Text;
  c.w = out.Measurer().MeasureWidth(caption.text, font);
  c.x = AlignX(align, g.content_left, g.content_width, c.w);
  c.y = out.Cursor();
  c.h = caption.size;
  c.text = caption.text;
  c.font = font;
  out.Emit(std::move(c));
  out.Advance(caption.size + g.gap);
}

}  // namespace

void PlaceBarcode(const OpBarcode& op, CopyLayout& out) {
  const std::string value = text::Trim(op.value);
  if (value.empty()) return;
  const Geometry& g = out.Geo();
  const Caption caption = CaptionOf(op, g);
  // The bars are counted before the symbol is built: n characters make 3n + 10 of them.
  const auto kept = std::count_if(value.begin(), value.end(), [](char c) {
    // The cast matters where char is signed: bytes from 0x80 up would otherwise compare as
    // negative numbers.
    return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) <= 0x7E;
  });
  // Three bars per character, six for the start and check characters together and four for the
  // stop: TK-1024 has 7 characters and gives 31.
  const std::int64_t bars = 3 * std::max<std::int64_t>(kept, 1) + 10;
  if (!out.Budget().Fits(bars + (caption.text.empty() ? 0 : 1))) return;
  const Code128Symbol symbol = EncodeCode128B(value);
  // This also keeps the division below from dividing by zero.
  if (symbol.total_width <= 0) return;

  // The preferred module is dpi / 70 but at least 2 dots, so 2 at 203 dpi and 8 at 600. The band
  // then caps it: 607 dots for 715 modules divide to 0, which is raised to 1.
  const std::int64_t module =
      std::min(MaxInt(2, g.dpi_x / 70), MaxInt(1, g.content_width / symbol.total_width));
  const std::int64_t width = symbol.total_width * module;
  // Height follows the vertical resolution, module width the horizontal one. At 203 dpi the
  // presets give 144, 72 and 104 dots.
  const std::int64_t bar_height = op.size == SymbolSize::Large   ? MmToPx(18, g.dpi_y)
                                  : op.size == SymbolSize::Small ? MmToPx(9, g.dpi_y)
                                                                 : MmToPx(13, g.dpi_y);
  out.EnsureRoom(bar_height + caption.reserved + 2 * g.gap);

  const std::int64_t left = AlignX(op.align, g.content_left, g.content_width, width);
  // Room for the bars and the caption, which arrive all at once.
  out.Reserve(
      static_cast<std::size_t>(std::count_if(symbol.runs.begin(), symbol.runs.end(),
                                             [](const BarcodeRun& run) { return run.black; })) +
      (caption.text.empty() ? 0 : 1));
  // Run positions are in modules from the symbol's left edge. The bars share one top, so the
  // cursor must not move until the loop is done.
  for (const BarcodeRun& run : symbol.runs) {
    if (!run.black) continue;
    out.Emit(FillRect(left + module * run.x, out.Cursor(), run.width * module, bar_height));
  }
  out.Advance(bar_height + g.gap);
  PlaceCaption(caption, /*mono=*/true, op.align, out);
}

void PlaceQr(const OpQr& op, CopyLayout& out) {
  const std::string value = text::Trim(op.value);
  if (value.empty()) return;
  // Unlike a barcode, the symbol is encoded before the budget is asked, because the number of dark
  // modules is counted from the finished matrix.
  const QRMatrix matrix = EncodeQR(value);
  const std::int64_t n = matrix.size;
  if (n <= 0) return;

  const Geometry& g = out.Geo();
  const std::int64_t target_mm = op.size == SymbolSize::Large   ? 38
                                 : op.size == SymbolSize::Small ? 20
                                                                : 28;
  const std::int64_t target = std::min(MmToPx(target_mm, g.dpi_x), g.content_width);
  // The small preset is 160 dots at 203 dpi, so a 21-module symbol with its quiet zone gets 160 /
  // 25 = 6 dots a module.
  std::int64_t module = MaxInt(2, target / (n + 4));
  // The 2-dot minimum can push the box past a narrow band: 25 modules need 50 dots, so a 40-dot
  // band falls back to 40 / 25 = 1.
  if (g.content_width < (n + 4) * module) module = MaxInt(1, g.content_width / (n + 4));
  const std::int64_t side = (n + 4) * module;
  const Caption caption = CaptionOf(op, g);
  const auto modules = matrix.dark.begin() + std::ptrdiff_t{matrix.size} * matrix.size;
  const auto commands =
      std::count_if(matrix.dark.begin(), modules, [](std::uint8_t v) { return v != 0; }) +
      (caption.text.empty() ? 0 : 1);
  if (!out.Budget().Fits(commands)) return;
  out.EnsureRoom(side + caption.reserved + 2 * g.gap);

  const std::int64_t left = AlignX(op.align, g.content_left, g.content_width, side);
  const std::int64_t top = out.Cursor();
  // Room for the dark modules and the caption, which arrive all at once.
  out.Reserve(static_cast<std::size_t>(commands));
  for (int row = 0; row < matrix.size; ++row) {
    for (int column = 0; column < matrix.size; ++column) {
      if (!matrix.At(row, column)) continue;
      // The 2-module quiet zone is part of the symbol's box.
      out.Emit(FillRect(left + (column + 2) * module, top + (row + 2) * module, module, module));
    }
  }
  out.Advance(side + g.gap);
  PlaceCaption(caption, /*mono=*/false, op.align, out);
}

void PlaceImage(const OpImage& op, const PictureSource& pictures, CopyLayout& out) {
  // Calling an empty std::function would throw, so this test comes before the lookup.
  if (!pictures || text::IsBlank(op.url)) return;
  Result<std::shared_ptr<const GreyBitmap>> picture = pictures(op.url);
  // An error, a null pointer and a bitmap without pixels all count as no picture. The order
  // matters, as each test relies on the one before it.
  if (!picture || !*picture || (*picture)->Empty()) return;
  const std::shared_ptr<const GreyBitmap>& bitmap = *picture;
  // Counted before it is placed: every distinct picture is embedded in the file in full.
  if (!out.Budget().TakePicture(bitmap.get()) || !out.Budget().Fits(1)) return;

  const Geometry& g = out.Geo();
  // Percentages outside 1 to 100 are replaced by 70, not clamped: 150 on a 607-dot band gives 70 *
  // 607 / 100 = 424.
  const std::int64_t pct = op.max_width_pct >= 1 && op.max_width_pct <= 100 ? op.max_width_pct : 70;
  const std::int64_t max_width = pct * g.content_width / 100;
  // Heights are in pixels of 1/96 inch, so the default of 90 becomes 190 dots at 203 dpi. The
  // 24-dot minimum applies after the conversion.
  const std::int64_t px96 = op.max_height_px >= 1 ? std::min(op.max_height_px, kMaxDots) : 90;
  const std::int64_t max_height =
      MaxInt(24, static_cast<std::int64_t>(
                     std::round(static_cast<double>(px96) * static_cast<double>(g.dpi_y) / 96)));
  const auto [width, height] = FitAspect(bitmap->width, bitmap->height, max_width, max_height);
  out.EnsureRoom(height + g.gap);

  DrawCmd c;
  c.kind = DrawCmdKind::Bitmap;
  c.x = AlignX(op.align, g.content_left, g.content_width, width);
  c.y = out.Cursor();
  c.w = width;
  c.h = height;
  // Copies the pointer and not the pixels, so the command keeps the bitmap alive after `picture`
  // is gone.
  c.bitmap = bitmap;
  out.Emit(std::move(c));
  out.Advance(height + 2 * g.gap);
}

std::pair<std::int64_t, std::int64_t> FitAspect(std::int64_t width, std::int64_t height,
                                                std::int64_t max_width, std::int64_t max_height) {
  if (width < 1 || height < 1) return {0, 0};
  const double w = static_cast<double>(width), h = static_cast<double>(height);
  // The tighter side decides: 100 x 50 in a 400 x 190 box allows 4 and 3.8, so the result is 380 x
  // 190.
  double scale = std::min(static_cast<double>(max_width) / w, static_cast<double>(max_height) / h);
  // A box without width or height leaves the picture at its own size.
  if (scale <= 0) scale = 1;
  // Saturate before the cast: a tiny picture in a huge box must not overflow.
  const auto fit = [](double v) {
    const double r = std::round(v);
    if (r >= static_cast<double>(kMaxDots)) return kMaxDots;
    // Keeps a very flat picture visible: 3000 x 1 scaled to 424 wide would round to a height of 0.
    return MaxInt(1, static_cast<std::int64_t>(r));
  };
  return {fit(w * scale), fit(h * scale)};
}

}  // namespace tarnwick::layout
