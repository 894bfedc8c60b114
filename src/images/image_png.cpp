// PNG through libpng's classic API. libpng reports errors by longjmp: every C++ object lives in
// the caller's frame (`PngRead`), so nothing with a destructor is skipped by the jump.
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <string>

#include "images/image_formats.h"

namespace tarnwick::images {
namespace {

constexpr png_alloc_size_t kChunkMallocMax = 8 << 20;  // no ancillary chunk needs more
constexpr png_uint_32 kChunkCacheMax = 128;            // ancillary chunks kept, at most

struct PngRead {
  std::string_view data;
  std::size_t pos = 0;
  char error[200] = "png: decode failed";
  Picture* out = nullptr;
  std::vector<png_bytep>* rows = nullptr;
  bool size_refused = false;
};

void OnError(png_structp png, png_const_charp msg) {
  auto* st = static_cast<PngRead*>(png_get_error_ptr(png));
  std::snprintf(st->error, sizeof st->error, "png: %s", msg);
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}  // ancillary trouble is not worth a word

void ReadBytes(png_structp png, png_bytep dest, png_size_t length) {
  auto* st = static_cast<PngRead*>(png_get_io_ptr(png));
  if (st->data.size() - st->pos < length) png_error(png, "unexpected EOF");
  std::memcpy(dest, st->data.data() + st->pos, length);
  st->pos += length;
}

// Runs inside the setjmp frame: plain data only.
bool ReadPicture(png_structp png, png_infop info, PngRead* st) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, st, ReadBytes);
  png_set_user_limits(png, kMaxImageSide, kMaxImageSide);
  png_set_chunk_cache_max(png, kChunkCacheMax);
  png_set_chunk_malloc_max(png, kChunkMallocMax);
  png_read_info(png, info);

  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  if (auto ok = CheckImageSize("png", width, height); !ok) {
    std::snprintf(st->error, sizeof st->error, "%s", ok.error().message.c_str());
    st->size_refused = true;
    return false;
  }
  const int depth = png_get_bit_depth(png, info) == 16 ? 16 : 8;
  const png_byte colour = png_get_color_type(png, info);
  if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colour == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) < 8) {
    png_set_expand_gray_1_2_4_to_8(png);
  }
  const bool has_trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  if (has_trns) png_set_tRNS_to_alpha(png);
  if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA) {
    png_set_gray_to_rgb(png);
  }
  if ((colour & PNG_COLOR_MASK_ALPHA) == 0 && !has_trns) {
    png_set_add_alpha(png, depth == 16 ? 0xFFFF : 0xFF, PNG_FILLER_AFTER);
  }
  png_set_interlace_handling(png);
  png_read_update_info(png, info);

  const std::size_t row_bytes = std::size_t{width} * 4 * (depth / 8);
  if (png_get_rowbytes(png, info) != row_bytes) png_error(png, "unsupported pixel layout");
  st->out->width = width;
  st->out->height = height;
  st->out->depth = depth;
  st->out->samples.resize(row_bytes * height);  // bad_alloc cannot occur within the size limit
  st->rows->resize(height);
  for (png_uint_32 y = 0; y < height; ++y) {
    (*st->rows)[y] = st->out->samples.data() + row_bytes * y;
  }
  png_read_image(png, st->rows->data());
  // The end of the file (after the image data) is not read: trailing chunks cannot spoil a logo.
  return true;
}

}  // namespace

Result<Picture> DecodePng(std::string_view data) {
  Picture picture;
  std::vector<png_bytep> rows;
  PngRead st;
  st.data = data;
  st.out = &picture;
  st.rows = &rows;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &st, OnError, OnWarning);
  if (png == nullptr) return Fail("png: out of memory");
  png_infop info = png_create_info_struct(png);
  const bool ok = info != nullptr && ReadPicture(png, info, &st);
  png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  if (!ok) return Fail(st.error);
  return picture;
}

}  // namespace tarnwick::images
