/*
 * Encodes an RGBA buffer as a PNG held in a string. EncodePng owns the libpng structures and the
 * row table, WriteAll makes the calls that can fail by longjmp, and AppendBytes collects the
 * output. Failures give an empty string.
 */
#include "desktop/png_writer.h"

#include <png.h>

#include <csetjmp>
#include <vector>

namespace tarnwick::desktop {
namespace {

void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::string*>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char*>(data), length);
}

// Passed explicitly because libpng replaces a null flush function with its stdio one, which would
// treat the string as a FILE.
void NoFlush(png_structp) {}

// Runs libpng's steps; libpng reports errors by longjmp back here, so this frame holds no object
// with a destructor.
bool WriteAll(png_structp png, png_infop info, std::string* out, png_bytep* rows,
              std::uint32_t width, std::uint32_t height) {
  // Must precede the libpng calls below, which jump back here on error.
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, out, AppendBytes, NoFlush);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

std::string EncodePng(std::span<const std::uint8_t> rgba, std::uint32_t width,
                      std::uint32_t height) {
  // Widening to size_t first keeps the product from wrapping at 32 bits.
  if (width == 0 || height == 0 || rgba.size() != std::size_t{width} * height * 4) return {};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return {};
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return {};
  }
  // Lives here and not in WriteAll, where a longjmp would skip its destructor.
  std::vector<png_bytep> rows(height);
  for (std::uint32_t y = 0; y < height; ++y) {
    rows[y] = const_cast<png_bytep>(rgba.data() + std::size_t{y} * width * 4);
  }
  std::string out;
  const bool ok = WriteAll(png, info, &out, rows.data(), width, height);
  png_destroy_write_struct(&png, &info);
  // A failed write may have left part of a file in out.
  if (!ok) out.clear();
  return out;
}

}  // namespace tarnwick::desktop
