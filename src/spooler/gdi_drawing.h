// A planned page as the Windows printer's device context draws it: the PDF's pages (planned at
// 203 dpi) scaled to the printer's resolution and moved to its printable area. Text runs keep the
// PDF's fonts (Arial and Courier New stand in for Helvetica and Courier, as on Windows every
// PDF reader does), bars, QR modules, rules and outlines become filled rectangles, and logos
// become 8-bit grey device-independent bitmaps.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "layout/page.h"

namespace tarnwick::spooler {

inline constexpr std::string_view kSansFace = "Arial";
inline constexpr std::string_view kMonoFace = "Courier New";

// The device context's resolution, and where its printable area begins on the paper, in device
// units (GetDeviceCaps LOGPIXELSX/Y and PHYSICALOFFSETX/Y).
struct DeviceGeometry {
  std::int64_t dpi_x = 0;
  std::int64_t dpi_y = 0;
  std::int64_t offset_x = 0;
  std::int64_t offset_y = 0;
};

// A line of text drawn with its baseline at (x, baseline).
struct DeviceText {
  std::int64_t x = 0;
  std::int64_t baseline = 0;
  std::int64_t height = 0;  // the font's em height in device units
  std::string_view face;
  bool bold = false;
  bool white = false;
  std::string text;

  bool operator==(const DeviceText&) const = default;
};

struct DeviceRect {
  std::int64_t x = 0, y = 0, w = 0, h = 0;
  bool white = false;

  bool operator==(const DeviceRect&) const = default;
};

// A grey picture stretched over the box: rows top-down, each padded to 4 bytes, as a DIB with a
// grey palette and a negative height holds them.
struct DeviceBitmap {
  std::int64_t x = 0, y = 0, w = 0, h = 0;
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rows;

  bool operator==(const DeviceBitmap&) const = default;
};

using DeviceOp = std::variant<DeviceText, DeviceRect, DeviceBitmap>;

// The page's commands in order; shapes that would vanish at a low resolution keep one unit.
std::vector<DeviceOp> DeviceOpsOf(const layout::Page& page, const DeviceGeometry& device);

// A grey bitmap's rows padded to whole 4-byte words.
std::vector<std::uint8_t> PaddedDIBRows(const images::GreyBitmap& bitmap);

}  // namespace tarnwick::spooler
