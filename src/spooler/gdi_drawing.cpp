/*
 * Turns the draw commands of a planned page into text, rectangle and picture operations in a
 * printer's device units. DeviceOpsOf walks the commands in order, and positions go through Scale,
 * which applies the axis resolution and takes off the printable area's offset. Box sizes come from
 * two scaled edges rather than from a scaled width. Nothing here calls Windows, so the results can
 * be compared as plain values.
 */
#include "spooler/gdi_drawing.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "layout/filled_rects.h"
#include "pdf/pdf_pages.h"

namespace tarnwick::spooler {
namespace {

using layout::DrawCmd;
using layout::DrawCmdKind;

// A coordinate in the PDF's dots to device units on one axis.
std::int64_t Scale(double dots, std::int64_t dpi, std::int64_t offset) {
  // Rounding comes before the offset is taken off: 100 dots at 600 dpi give 296, and 271 with an
  // offset of 25.
  return std::llround(dots * static_cast<double>(dpi) / static_cast<double>(pdf::kPdfDPI)) - offset;
}

// Both edges scaled, so shapes that touch on the page still touch on the device.
struct Span {
  std::int64_t from, size;
};
Span ScaleSpan(std::int64_t from, std::int64_t size, std::int64_t dpi, std::int64_t offset) {
  const std::int64_t a = Scale(static_cast<double>(from), dpi, offset);
  const std::int64_t b = Scale(static_cast<double>(from + size), dpi, offset);
  // At 72 dpi a 1-dot rule at 10 has edges 3.55 and 3.90, which both round to 4, so its size of 0
  // is raised to 1. A span that was empty on the page stays empty.
  return {a, size > 0 ? std::max<std::int64_t>(b - a, 1) : 0};
}

DeviceRect RectOf(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h, bool white,
                  const DeviceGeometry& d) {
  const Span sx = ScaleSpan(x, w, d.dpi_x, d.offset_x);
  const Span sy = ScaleSpan(y, h, d.dpi_y, d.offset_y);
  return {sx.from, sy.from, sx.size, sy.size, white};
}

DeviceText TextOf(const DrawCmd& cmd, const DeviceGeometry& d) {
  // There are 72 points to an inch, so a minimum of 5 pt is about 14.1 dots at 203 dpi.
  const double min_dots = pdf::kMinFontPt * static_cast<double>(pdf::kPdfDPI) / 72.0;
  const double size = std::max(static_cast<double>(cmd.font.height_px), min_dots);
  // The baseline lies kBaselineRatio of the size below cmd.y. The height is a length, not a
  // position, so it is scaled without an offset.
  return {.x = Scale(static_cast<double>(cmd.x), d.dpi_x, d.offset_x),
          .baseline = Scale(static_cast<double>(cmd.y) + layout::kBaselineRatio * size, d.dpi_y,
                            d.offset_y),
          .height = std::max<std::int64_t>(Scale(size, d.dpi_y, 0), 1),
          .face = cmd.font.mono ? kMonoFace : kSansFace,
          .bold = cmd.font.bold,
          .white = cmd.invert,
          .text = cmd.text};
}

}  // namespace

std::vector<std::uint8_t> PaddedDIBRows(const images::GreyBitmap& bitmap) {
  const std::size_t width = static_cast<std::size_t>(std::max(bitmap.width, 0));
  // A width of 5 gives a stride of 8, and the last three bytes of each row keep the 0xff filling.
  const std::size_t stride = (width + 3) / 4 * 4;
  std::vector<std::uint8_t> rows(stride * static_cast<std::size_t>(std::max(bitmap.height, 0)),
                                 0xff);
  for (int y = 0; y < bitmap.height; ++y) {
    std::memcpy(rows.data() + stride * static_cast<std::size_t>(y), bitmap.Row(y), width);
  }
  return rows;
}

std::vector<DeviceOp> DeviceOpsOf(const layout::Page& page, const DeviceGeometry& device) {
  std::vector<DeviceOp> ops;
  for (const DrawCmd& cmd : page.commands) {
    if (cmd.kind == DrawCmdKind::Text && !cmd.text.empty()) ops.push_back(TextOf(cmd, device));
    if (cmd.kind == DrawCmdKind::Bitmap && cmd.bitmap && !cmd.bitmap->Empty() && cmd.w > 0 &&
        cmd.h > 0) {
      const DeviceRect box = RectOf(cmd.x, cmd.y, cmd.w, cmd.h, false, device);
      ops.push_back(DeviceBitmap{box.x, box.y, box.w, box.h, cmd.bitmap->width, cmd.bitmap->height,
                                 PaddedDIBRows(*cmd.bitmap)});
    }
    // A command's rectangles come after its own text or picture, and what comes later in the list
    // is painted over what came before.
    for (const layout::DotRect& r : layout::FilledRects(cmd)) {
      if (r.w > 0 && r.h > 0) ops.push_back(RectOf(r.x, r.y, r.w, r.h, !r.black, device));
    }
  }
  return ops;
}

}  // namespace tarnwick::spooler
