/*
 * Encodes pictures as PNG files held in a string. Both public functions build an array of row
 * pointers and pass it to Write, which owns the libpng structures and the output, while WriteAll
 * makes the calls that may jump. The pointers refer to the caller's pixels, which must outlive the
 * Write call.
 */
#include "images/png_writer.h"

#include <png.h>

#include <csetjmp>
#include <vector>

namespace tarnwick::images {
namespace {

void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::string*>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char*>(data), length);
}

// Given explicitly because libpng would otherwise use its default flush, which treats the io
// pointer as a FILE*, and here that is a string.
void NoFlush(png_structp) {}

struct Format {
  int depth;
  int colour;
  bool filters;  // row filters gain nothing on one-bit pictures and cost time
};

// Runs libpng's steps; libpng reports errors by longjmp back here, so this frame holds no object
// with a destructor.
bool WriteAll(png_structp png, png_infop info, std::string* out, png_bytep* rows,
              std::uint32_t width, std::uint32_t height, Format format) {
  // Must come before the other libpng calls, as an error in any of them jumps back here. The
  // string may then hold part of a file, which Write drops.
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, out, AppendBytes, NoFlush);
  png_set_IHDR(png, info, width, height, format.depth, format.colour, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Has to be set before the first row is written.
  if (!format.filters) png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  return true;
}

// The file of `rows`, or an error naming what failed.
Result<std::string> Write(std::vector<png_bytep>& rows, std::uint32_t width, std::uint32_t height,
                          Format format) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return Fail("PNG encoding failed: out of memory");
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return Fail("PNG encoding failed: out of memory");
  }
  std::string out;
  const bool ok = WriteAll(png, info, &out, rows.data(), width, height, format);
  // Runs on success and failure alike, before the result is looked at, so neither path leaks the
  // structures.
  png_destroy_write_struct(&png, &info);
  if (!ok) return Fail(ErrorKind::Io, "PNG encoding failed: libpng error");
  return out;
}

}  // namespace

Result<std::string> EncodeMonoPNG(const MonoBitmap& bitmap) {
  if (bitmap.Empty()) return Fail(ErrorKind::Invalid, "PNG encoding failed: empty picture");
  // Rounds up to whole bytes: a width of 9 gives (9 + 7) / 8 = 2.
  const std::size_t stride = (static_cast<std::size_t>(bitmap.width) + 7) / 8;
  // Starts all white, so the loop only clears bits for black dots and the unused bits at the end
  // of a row stay 1.
  std::vector<std::uint8_t> packed(stride * bitmap.height, 0xFF);
  std::vector<png_bytep> rows(bitmap.height);
  for (int y = 0; y < bitmap.height; ++y) {
    std::uint8_t* out = packed.data() + stride * y;
    const std::uint8_t* in = bitmap.Row(y);
    for (int x = 0; x < bitmap.width; ++x) {
      // The leftmost dot is the highest bit. For x = 10 this clears 0x80 >> 2 = 0x20 in byte 1,
      // turning FF into DF.
      if (in[x]) out[x / 8] &= static_cast<std::uint8_t>(~(0x80u >> (x % 8)));
    }
    rows[y] = out;
  }
  return Write(rows, static_cast<std::uint32_t>(bitmap.width),
               static_cast<std::uint32_t>(bitmap.height), {1, PNG_COLOR_TYPE_GRAY, false});
}

std::string EncodeRgbaPNG(std::span<const std::uint8_t> rgba, std::uint32_t width,
                          std::uint32_t height) {
  // Widening to size_t first keeps the product from wrapping at 32 bits where size_t is 64 bits
  // wide. A 2 x 3 image needs exactly 24 bytes.
  if (width == 0 || height == 0 || rgba.size() != std::size_t{width} * height * 4) return {};
  std::vector<png_bytep> rows(height);
  for (std::uint32_t y = 0; y < height; ++y) {
    // libpng's row type is not const, but writing only reads the rows, so the caller's pixels stay
    // unchanged.
    rows[y] = const_cast<png_bytep>(rgba.data() + std::size_t{y} * width * 4);
  }
  // The error text is dropped here; the caller sees only an empty string.
  return Write(rows, width, height, {8, PNG_COLOR_TYPE_RGB_ALPHA, true}).value_or("");
}

}  // namespace tarnwick::images
