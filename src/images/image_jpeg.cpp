// JPEG through libjpeg-turbo. Its fatal errors leave by longjmp to the frame in `readPicture`;
// every C++ object lives in the caller. A progress monitor caps the number of scans so that a
// small progressive file of endless scans cannot burn time, and a memory cap bounds the
// coefficient buffers.
#include <jerror.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include "images/image_formats.h"

namespace tarnwick::images {
namespace {

constexpr int kMaxScans = 100;       // real progressive files use about 10
constexpr long kMaxWarnings = 1000;  // each corrupt-data warning costs a resync
constexpr long kMaxMemory = 256L << 20;

struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX + 8] = "jpeg: decode failed";
};

void OnFatal(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  char text[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, text);
  std::snprintf(err->message, sizeof err->message, "jpeg: %s", text);
  std::longjmp(err->jump, 1);
}

void OnMessage(j_common_ptr cinfo, int level) {
  if (level >= 0) return;  // trace output
  if (++cinfo->err->num_warnings > kMaxWarnings) {
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    std::snprintf(err->message, sizeof err->message, "jpeg: too much corrupt data");
    std::longjmp(err->jump, 1);
  }
}

void OnProgress(j_common_ptr cinfo) {
  auto* dinfo = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (dinfo->input_scan_number > kMaxScans) {
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    std::snprintf(err->message, sizeof err->message, "jpeg: more than %d scans", kMaxScans);
    std::longjmp(err->jump, 1);
  }
}

struct JpegRead {
  jpeg_decompress_struct cinfo;
  JpegError err;
  jpeg_progress_mgr progress;
  Picture* out = nullptr;
  std::vector<std::uint8_t>* cmyk = nullptr;
};

// Converts Adobe-style CMYK (stored inverted when the Adobe marker is present) to RGBA.
void CmykToRgba(const std::uint8_t* in, std::uint8_t* out, JDIMENSION width, bool inverted) {
  for (JDIMENSION x = 0; x < width; ++x, in += 4, out += 4) {
    std::uint32_t c = in[0], m = in[1], y = in[2], k = in[3];
    if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
    out[0] = static_cast<std::uint8_t>(c * k / 255);
    out[1] = static_cast<std::uint8_t>(m * k / 255);
    out[2] = static_cast<std::uint8_t>(y * k / 255);
    out[3] = 255;
  }
}

bool ReadPicture(JpegRead* st, std::string_view data) {
  j_decompress_ptr cinfo = &st->cinfo;
  if (setjmp(st->err.jump)) return false;
  jpeg_mem_src(cinfo, reinterpret_cast<const unsigned char*>(data.data()),
               static_cast<unsigned long>(data.size()));
  jpeg_read_header(cinfo, TRUE);
  if (auto ok = CheckImageSize("jpeg", cinfo->image_width, cinfo->image_height); !ok) {
    std::snprintf(st->err.message, sizeof st->err.message, "%s", ok.error().message.c_str());
    return false;
  }
  const bool cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
  cinfo->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  jpeg_start_decompress(cinfo);
  if (cinfo->output_components != 4) ERREXIT(cinfo, JERR_BAD_IN_COLORSPACE);

  const std::size_t row_bytes = std::size_t{cinfo->output_width} * 4;
  st->out->width = cinfo->output_width;
  st->out->height = cinfo->output_height;
  st->out->depth = 8;
  st->out->samples.resize(row_bytes * cinfo->output_height);
  if (cmyk) st->cmyk->resize(row_bytes);
  while (cinfo->output_scanline < cinfo->output_height) {
    std::uint8_t* dest = st->out->samples.data() + row_bytes * cinfo->output_scanline;
    JSAMPROW row = cmyk ? st->cmyk->data() : dest;
    if (jpeg_read_scanlines(cinfo, &row, 1) != 1) break;
    if (cmyk) CmykToRgba(st->cmyk->data(), dest, cinfo->output_width, cinfo->saw_Adobe_marker);
  }
  // Trailing data after the image is not read.
  return true;
}

}  // namespace

Result<Picture> DecodeJpeg(std::string_view data) {
  Picture picture;
  std::vector<std::uint8_t> cmyk_row;
  JpegRead st;
  st.out = &picture;
  st.cmyk = &cmyk_row;
  st.cinfo.err = jpeg_std_error(&st.err.mgr);
  st.err.mgr.error_exit = OnFatal;
  st.err.mgr.emit_message = OnMessage;
  if (setjmp(st.err.jump)) {  // jpeg_create_decompress itself can fail
    jpeg_destroy_decompress(&st.cinfo);
    return Fail(st.err.message);
  }
  jpeg_create_decompress(&st.cinfo);
  st.cinfo.mem->max_memory_to_use = kMaxMemory;
  st.progress.progress_monitor = OnProgress;
  st.cinfo.progress = &st.progress;
  const bool ok = ReadPicture(&st, data);
  jpeg_destroy_decompress(&st.cinfo);
  if (!ok) return Fail(st.err.message);
  return picture;
}

}  // namespace tarnwick::images
