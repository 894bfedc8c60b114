// The Windows icon container: a directory of square images, each a PNG file or a bitmap in the
// form icons keep them.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace tarnwick::tools {

struct IcoImage {
  int size;          // pixels per side, 1 to 256
  std::string data;  // a PNG file, or what IcoBitmap makes
};

// The .ico file: a 6-byte header, one 16-byte entry per image (its size, 32 bits per pixel, its
// length and offset), then the images in that order; integers little-endian, 256 stored as 0.
std::string EncodeIco(std::span<const IcoImage> images);

// A size×size picture (8-bit RGBA rows, top to bottom) as an icon bitmap: a 40-byte
// BITMAPINFOHEADER of twice the height, the pixels as BGRA rows bottom to top, then the 1-bit
// mask of the fully transparent pixels, rows padded to 4 bytes.
std::string IcoBitmap(std::span<const std::uint8_t> rgba, int size);

}  // namespace tarnwick::tools
