/*
 * Packs a bitmap of one byte per dot into one-bit rows and has libpng write them as a grayscale
 * PNG into a string. EncodeMonoPNG owns the buffers and the libpng structures, and WriteAll makes
 * the calls that may jump out on an error.
 */
#include "ticket_preview/png_encode.h"

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <vector>

namespace tarnwick::ticket_preview {
namespace {

// libpng hands back the pointer given to png_set_write_fn, here the output string, and calls this
// for each piece of the file.
void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::string*>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char*>(data), length);
}

void NoFlush(png_structp) {}

// Runs libpng's steps; libpng reports errors by longjmp back here, so this frame holds no object
// with a destructor.
bool WriteAll(png_structp png, png_infop info, std::string* out, png_bytep* rows,
              std::uint32_t width, std::uint32_t height) {
  // setjmp returns nonzero when a later libpng call fails, so it must run before them.
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, out, AppendBytes, NoFlush);
  png_set_IHDR(png, info, width, height, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Row filters gain nothing on one-bit pictures and cost time.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

Result<std::string> EncodeMonoPNG(const MonoBitmap& bitmap) {
  if (bitmap.Empty()) return Fail(ErrorKind::Invalid, "PNG encoding failed: empty picture");
  // Rows are padded to whole bytes: 384 dots take 48 bytes, and 9 would take 2.
  const std::size_t stride = (static_cast<std::size_t>(bitmap.width) + 7) / 8;
  // In one-bit grayscale 1 is white, so the buffer starts white and black dots clear their bits.
  std::vector<std::uint8_t> packed(stride * bitmap.height, 0xFF);
  std::vector<png_bytep> rows(bitmap.height);
  for (int y = 0; y < bitmap.height; ++y) {
    std::uint8_t* out = packed.data() + stride * y;
    const std::uint8_t* in = bitmap.Row(y);
    for (int x = 0; x < bitmap.width; ++x) {
      // The leftmost dot is the highest bit: x = 10 clears 0x20 in byte 1.
      if (in[x]) out[x / 8] &= static_cast<std::uint8_t>(~(0x80u >> (x % 8)));
    }
    rows[y] = out;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return Fail("PNG encoding failed: out of memory");
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return Fail("PNG encoding failed: out of memory");
  }
  std::string out;
  const bool ok = WriteAll(png, info, &out, rows.data(), static_cast<std::uint32_t>(bitmap.width),
                           static_cast<std::uint32_t>(bitmap.height));
  // Reached after success and failure alike, so the structures are freed before either return.
  png_destroy_write_struct(&png, &info);
  if (!ok) return Fail(ErrorKind::Io, "PNG encoding failed: libpng error");
  return out;
}

}  // namespace tarnwick::ticket_preview
