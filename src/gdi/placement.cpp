/*
 * Turns barcode, QR and image operations into draw commands at the cursor of a CopyLayout. Each
 * placing function first works out its size and asks the budget, then calls ensureRoom, and reads
 * the cursor after that because a page break resets it. Then it emits its commands and moves the
 * cursor below them. An operation with nothing to draw, or one the budget refuses, returns early
 * with the cursor and the page untouched.
 */
#include "gdi/placement.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/text.h"
#include "gdi/code128.h"
#include "gdi/qr.h"

namespace tarnwick::gdi {
namespace {

DrawCmd fillRect(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h) {
  DrawCmd c;
  c.Kind = DrawCmdKind::FillRect;
  c.X = x;
  c.Y = y;
  c.W = w;
  c.H = h;
  return c;
}

struct Caption {
  std::string text;  // trimmed; empty means none
  std::int64_t size = 0;
  std::int64_t reserved = 0;  // height the room check keeps for it
};

// For a line height of 24 the caption is 20 dots high (0.85 x 24, cut down), and with a gap of 4
// it reserves 24. Without a caption nothing is reserved.
Caption captionOf(const IROp& op, const Geometry& g) {
  Caption c;
  c.text = text::Trim(op.Caption);
  c.size = maxInt(12, static_cast<std::int64_t>(0.85 * static_cast<double>(g.line_height)));
  c.reserved = c.text.empty() ? 0 : c.size + g.gap;
  return c;
}

// Draws the caption at the cursor, aligned like its symbol, and moves below it.
void placeCaption(const Caption& caption, bool mono, std::string_view align, CopyLayout& out) {
  if (caption.text.empty()) return;
  const Geometry& g = out.geo();
  const FontSpec font{.HeightPx = caption.size, .Mono = mono};
  DrawCmd c;
  c.Kind = DrawCmdKind::Text;
  // The width is measured before alignment, since alignX needs it to centre the text or set it to
  // the right.
  c.W = out.measurer().MeasureWidth(caption.text, font);
  c.X = alignX(align, g.content_left, g.content_width, c.W);
  c.Y = out.cursor();
  c.H = caption.size;
  c.Text = caption.text;
  c.Font = font;
  out.emit(std::move(c));
  out.advance(caption.size + g.gap);
}

}  // namespace

void placeBarcode(const IROp& op, CopyLayout& out) {
  const std::string value = text::Trim(op.Value);
  if (value.empty()) return;
  const Geometry& g = out.geo();
  const Caption caption = captionOf(op, g);
  // The bars are counted before the symbol is built: n characters make 3n + 10 of them.
  const auto kept = std::count_if(value.begin(), value.end(), [](char c) {
    return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) <= 0x7E;
  });
  // "TK-1024" has 7 printable characters and so counts 31 bars. A value without a printable
  // character is counted as if it had one.
  const std::int64_t bars = 3 * std::max<std::int64_t>(kept, 1) + 10;
  if (!out.budget().Fits(bars + (caption.text.empty() ? 0 : 1))) return;
  const Code128Symbol symbol = EncodeCode128B(value);
  if (symbol.TotalWidth <= 0) return;

  // The module is the wanted width, at least 2 dots, unless the band is too narrow for it. At 203
  // dpi on a band of 607 dots, a symbol 200 modules wide gets min(2, 3) = 2 and one of 400 gets 1.
  // It never falls below 1, so a symbol of 700 modules runs past the band.
  const std::int64_t module =
      std::min(maxInt(2, g.dpi_x / 70), maxInt(1, g.content_width / symbol.TotalWidth));
  const std::int64_t width = symbol.TotalWidth * module;
  // Sizes other than "lg" and "sm" get the 13 mm bars, which are 104 dots at 203 dpi.
  const std::int64_t bar_height = op.Size == "lg"   ? mmToPx(18, g.dpi_y)
                                  : op.Size == "sm" ? mmToPx(9, g.dpi_y)
                                                    : mmToPx(13, g.dpi_y);
  // Bars and caption are asked for in one call, so a page break cannot part them.
  out.ensureRoom(bar_height + caption.reserved + 2 * g.gap);

  const std::int64_t left = alignX(op.Align, g.content_left, g.content_width, width);
  // Room for the bars and the caption, which arrive all at once.
  out.reserve(
      static_cast<std::size_t>(std::count_if(symbol.Runs.begin(), symbol.Runs.end(),
                                             [](const BarcodeRun& run) { return run.Black; })) +
      (caption.text.empty() ? 0 : 1));
  for (const BarcodeRun& run : symbol.Runs) {
    // White runs are bare paper. Each black run carries its own X, so skipping the white ones does
    // not shift the bars after them.
    if (!run.Black) continue;
    out.emit(fillRect(left + module * run.X, out.cursor(), run.Width * module, bar_height));
  }
  out.advance(bar_height + g.gap);
  placeCaption(caption, /*mono=*/true, op.Align, out);
}

void placeQR(const IROp& op, CopyLayout& out) {
  const std::string value = text::Trim(op.Value);
  if (value.empty()) return;
  const QRMatrix matrix = EncodeQR(value);
  const std::int64_t n = matrix.Size;
  if (n <= 0) return;

  const Geometry& g = out.geo();
  const std::int64_t target_mm = op.Size == "lg" ? 38 : op.Size == "sm" ? 20 : 28;
  const std::int64_t target = std::min(mmToPx(target_mm, g.dpi_x), g.content_width);
  // The n + 4 is the matrix with two quiet modules on each side. With n = 25 and the middle size
  // at 203 dpi, the target is 224 dots, the module 224 / 29 = 7 and the side 203.
  std::int64_t module = maxInt(2, target / (n + 4));
  // The minimum of 2 can be too wide for a narrow band: 29 modules need 58 dots, so a band of 50
  // drops to modules of 1 dot.
  if (g.content_width < (n + 4) * module) module = maxInt(1, g.content_width / (n + 4));
  const std::int64_t side = (n + 4) * module;
  const Caption caption = captionOf(op, g);
  const auto modules = matrix.Dark.begin() + matrix.Size * matrix.Size;
  const auto commands =
      std::count_if(matrix.Dark.begin(), modules, [](std::uint8_t v) { return v != 0; }) +
      (caption.text.empty() ? 0 : 1);
  // Asked before ensureRoom, so a refused symbol does not open a page.
  if (!out.budget().Fits(commands)) return;
  out.ensureRoom(side + caption.reserved + 2 * g.gap);

  const std::int64_t left = alignX(op.Align, g.content_left, g.content_width, side);
  const std::int64_t top = out.cursor();
  // Room for the dark modules and the caption, which arrive all at once.
  out.reserve(static_cast<std::size_t>(commands));
  for (int row = 0; row < matrix.Size; ++row) {
    for (int column = 0; column < matrix.Size; ++column) {
      if (!matrix.at(row, column)) continue;
      // The 2-module quiet zone is part of the symbol's box.
      out.emit(fillRect(left + (column + 2) * module, top + (row + 2) * module, module, module));
    }
  }
  out.advance(side + g.gap);
  placeCaption(caption, /*mono=*/false, op.Align, out);
}

void placeImage(const IROp& op, const PictureSource& pictures, CopyLayout& out) {
  if (!pictures || text::IsBlank(op.URL)) return;
  Result<std::shared_ptr<const BGRBitmap>> picture = pictures(op.URL);
  // A failed fetch, a null pointer and an empty bitmap all leave the picture out, and the rest of
  // the document is still planned.
  if (!picture || !*picture || (*picture)->Empty()) return;
  const std::shared_ptr<const BGRBitmap>& bitmap = *picture;
  // Counted before it is placed: every distinct picture is embedded in the file in full.
  if (!out.budget().TakePicture(bitmap.get()) || !out.budget().Fits(1)) return;

  const Geometry& g = out.geo();
  // A percentage outside 1 to 100 falls back to 70 instead of being clamped, so 150 gives 70 and
  // not 100.
  const std::int64_t pct = op.MaxWidthPct >= 1 && op.MaxWidthPct <= 100 ? op.MaxWidthPct : 70;
  const std::int64_t max_width = pct * g.content_width / 100;
  // Heights are given in 1/96 inch. The default of 90 becomes 190 dots at 203 dpi.
  const std::int64_t px96 = op.MaxHeightPx >= 1 ? std::min(op.MaxHeightPx, kMaxDots) : 90;
  const std::int64_t max_height =
      maxInt(24, static_cast<std::int64_t>(
                     std::round(static_cast<double>(px96) * static_cast<double>(g.dpi_y) / 96)));
  const auto [width, height] = fitAspect(bitmap->Width, bitmap->Height, max_width, max_height);
  out.ensureRoom(height + g.gap);

  DrawCmd c;
  c.Kind = DrawCmdKind::Bitmap;
  c.X = alignX(op.Align, g.content_left, g.content_width, width);
  c.Y = out.cursor();
  c.W = width;
  c.H = height;
  c.Bitmap = bitmap;
  out.emit(std::move(c));
  // Leaves one gap more than the room check asked for. That gap may pass the bottom limit, and the
  // next block then starts a new page.
  out.advance(height + 2 * g.gap);
}

// Scales both sides by the smaller of the two ratios, which keeps the proportions and also
// enlarges small pictures. A picture of 200 x 100 in a box of 424 x 190 gets min(2.12, 1.9) and
// becomes 380 x 190. A source side below 1 gives 0 x 0, which also avoids dividing by zero.
std::pair<std::int64_t, std::int64_t> fitAspect(std::int64_t width, std::int64_t height,
                                                std::int64_t max_width, std::int64_t max_height) {
  if (width < 1 || height < 1) return {0, 0};
  const double w = static_cast<double>(width), h = static_cast<double>(height);
  double scale = std::min(static_cast<double>(max_width) / w, static_cast<double>(max_height) / h);
  // A box without any extent would give a scale of zero or less; the picture then keeps its own
  // size.
  if (scale <= 0) scale = 1;
  // Saturate before the cast: a tiny picture in a huge box must not overflow.
  const auto fit = [](double v) {
    const double r = std::round(v);
    if (r >= static_cast<double>(kMaxDots)) return kMaxDots;
    // A very flat picture must not vanish: 1000 x 1 in a box of 100 x 100 becomes 100 x 1, not 100
    // x 0.
    return maxInt(1, static_cast<std::int64_t>(r));
  };
  return {fit(w * scale), fit(h * scale)};
}

}  // namespace tarnwick::gdi
