// Test-only encoders that build PNG, JPEG and GIF fixtures in memory with the same libraries the
// decoders use, so tests state their pictures pixel by pixel.
#pragma once

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace tarnwick::images::testing {

struct RGBA8 {
  std::uint8_t r, g, b, a;
};

struct PngOptions {
  bool interlaced = false;
  int depth = 8;  // 8 or 16 (16 widens each sample as v x 257)
};

// libpng delivers the file in pieces, in order; png_set_write_fn in EncodePng supplies the string
// they are appended to.
inline void PngWrite(png_structp png, png_bytep data, png_size_t n) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<char*>(data), n);
}

// RGBA pixels, rows top-down.
inline std::string EncodePng(int width, int height, const std::vector<RGBA8>& pixels,
                             PngOptions opt = {}) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  const int bytes = opt.depth / 8;
  // One flat buffer, 4 channels per pixel and 1 or 2 bytes per channel. It must hold all of
  // pixels, so their number may not exceed width x height.
  std::vector<std::uint8_t> raw(static_cast<std::size_t>(width) * height * 4 * bytes);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    const std::uint8_t c[4] = {pixels[i].r, pixels[i].g, pixels[i].b, pixels[i].a};
    for (int k = 0; k < 4; ++k) {
      // At 16 bits both bytes get the same value, so 0x80 becomes 0x8080 = 128 x 257 and byte
      // order makes no difference.
      for (int b = 0; b < bytes; ++b) raw[(i * 4 + k) * bytes + b] = c[k];
    }
  }
  std::vector<png_bytep> rows(static_cast<std::size_t>(height));
  // These pointers reach into raw, which must not be resized until the image is written.
  for (int y = 0; y < height; ++y) rows[y] = raw.data() + std::size_t(y) * width * 4 * bytes;
  // A libpng error jumps back here with a nonzero value and goes on to the destroy call. The
  // vectors are built before this point, so the jump skips no destructor.
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_set_write_fn(png, &out, PngWrite, nullptr);
    png_set_IHDR(png, info, width, height, opt.depth, PNG_COLOR_TYPE_RGB_ALPHA,
                 opt.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Takes all rows at once because libpng goes over them once per pass when the image is
    // interlaced.
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
  }
  png_destroy_write_struct(&png, &info);
  return out;
}

// Alpha is dropped, and JPEG is lossy, so decoded pixels come back close to these values rather
// than equal to them.
inline std::string EncodeJpeg(int width, int height, const std::vector<RGBA8>& pixels,
                              bool progressive = false, int quality = 95) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  // The standard handlers end the process on a fatal error, so no error path follows here.
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buf, &size);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  // Needs in_color_space set first, and must come before the quality and progression calls, whose
  // settings it would overwrite.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  if (progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const auto& p = pixels[std::size_t(y) * width + x];
      row[std::size_t(x) * 3] = p.r, row[x * 3 + 1] = p.g, row[x * 3 + 2] = p.b;
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&cinfo, &r, 1);
  }
  jpeg_finish_compress(&cinfo);
  // buf and size are final only after jpeg_finish_compress. The library allocated the buffer but
  // leaves freeing it to the caller, so the bytes are copied out first.
  std::string out(reinterpret_cast<char*>(buf), size);
  jpeg_destroy_compress(&cinfo);
  std::free(buf);
  return out;
}

// indices must hold at least width x height entries, since EncodeGif slices it row by row without
// checking.
struct GifFrame {
  int width, height;
  std::vector<std::uint8_t> indices;  // rows top-down
};

// giflib expects the number of bytes written; a different count would be taken as a write error.
inline int GifWrite(GifFileType* gif, const GifByteType* data, int n) {
  static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(data), n);
  return n;
}

// A GIF89a whose frames share one palette; `transparent` (or -1) marks a transparent index.
inline std::string EncodeGif(const std::vector<GifColorType>& palette,
                             const std::vector<GifFrame>& frames, int transparent = -1,
                             bool interlaced = false) {
  std::string out;
  int err = 0;
  GifFileType* gif = EGifOpen(&out, GifWrite, &err);
  // A GIF color table has a power-of-two size, and GifMakeMapObject refuses others. Five colors go
  // 2, 4, 8, and the three added entries are zero, that is black.
  int colours = 2;
  while (colours < static_cast<int>(palette.size())) colours *= 2;
  std::vector<GifColorType> padded(palette);
  padded.resize(static_cast<std::size_t>(colours));
  ColorMapObject* map = GifMakeMapObject(colours, padded.data());
  // Must precede EGifPutScreenDesc, which writes the version into the header.
  EGifSetGifVersion(gif, true);
  // The first frame sets the screen size, so frames must not be empty.
  EGifPutScreenDesc(gif, frames[0].width, frames[0].height, 8, 0, map);
  for (const auto& f : frames) {
    // A control block applies to the next image only, so it is written again for each frame.
    if (transparent >= 0) {
      GraphicsControlBlock gcb{};
      gcb.TransparentColor = transparent;
      GifByteType ext[4];
      EGifGCBToExtension(&gcb, ext);
      EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext);
    }
    EGifPutImageDesc(gif, 0, 0, f.width, f.height, interlaced, nullptr);
    // Interlaced images are written in pass order.
    std::vector<int> order;
    // The interlaced flag only marks the image; giflib stores lines in the order they are given.
    if (interlaced) {
      const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
      for (int p = 0; p < 4; ++p) {
        for (int y = start[p]; y < f.height; y += step[p]) order.push_back(y);
      }
    } else {
      for (int y = 0; y < f.height; ++y) order.push_back(y);
    }
    for (int y : order) {
      // EGifPutLine wants a writable row, so each one is copied out of the const frame.
      std::vector<GifPixelType> line(f.indices.begin() + std::ptrdiff_t(y) * f.width,
                                     f.indices.begin() + std::ptrdiff_t(y + 1) * f.width);
      EGifPutLine(gif, line.data(), f.width);
    }
  }
  // Writes the trailer through GifWrite, so out is complete only after this call.
  EGifCloseFile(gif, &err);
  GifFreeMapObject(map);
  return out;
}

}  // namespace tarnwick::images::testing
