// PNG files written in memory with libpng: ink pictures as one-bit greyscale (0 black, 1 white),
// so a receipt's file stays small and quick to write, and 8-bit RGBA images (the icon).
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "base/error.h"
#include "images/bitmap.h"

namespace tarnwick::images {

// The PNG file of the picture, black dots on white; fails for an empty picture or when libpng
// reports an error.
Result<std::string> EncodeMonoPNG(const MonoBitmap& bitmap);

// The PNG file for `rgba` (width x height x 4 bytes, rows top to bottom); empty when encoding
// fails.
std::string EncodeRgbaPNG(std::span<const std::uint8_t> rgba, std::uint32_t width,
                          std::uint32_t height);

}  // namespace tarnwick::images
