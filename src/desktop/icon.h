// The application icon, drawn in code: a rounded blue square with radio arcs and a printer
// feeding a sheet of paper, rasterised at any size.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarnwick::desktop {

// The icon as a PNG file of size×size pixels (sizes below 16 give 32); the same size always
// yields the same bytes.
std::string RenderIconPNG(int size);

// The icon's pixels, 8-bit RGBA rows top to bottom, before encoding (size already corrected).
std::vector<std::uint8_t> RenderIconRgba(int size);

}  // namespace tarnwick::desktop
