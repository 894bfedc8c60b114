// Test support (header only): PNG files read back into ink pictures with libpng.
#pragma once

#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

#include "images/bitmap.h"

namespace tarnwick::images::testing {

inline int CountInk(const MonoBitmap& b) {
  int n = 0;
  for (std::uint8_t d : b.dots) n += d;
  return n;
}

// The picture a PNG file holds, any dot darker than mid-grey black; empty when it does not read.
// `bit_depth` and `color_type` receive the file's own.
inline MonoBitmap DecodePNG(const std::string& file, int* bit_depth = nullptr,
                            int* color_type = nullptr) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return {};
  if (bit_depth || color_type) {
    // Read the header fields directly: IHDR follows the 8-byte signature and chunk header.
    const auto u8 = [&](std::size_t i) { return static_cast<unsigned char>(file[i]); };
    if (bit_depth) *bit_depth = u8(24);
    if (color_type) *color_type = u8(25);
  }
  image.format = PNG_FORMAT_GRAY;
  std::vector<std::uint8_t> grey(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, grey.data(), 0, nullptr)) return {};
  MonoBitmap out(static_cast<int>(image.width), static_cast<int>(image.height));
  for (std::size_t i = 0; i < grey.size(); ++i) out.dots[i] = grey[i] < 128 ? 1 : 0;
  return out;
}

}  // namespace tarnwick::images::testing
