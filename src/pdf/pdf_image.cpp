// PDF 1.4, 8.9.5 (image dictionaries): DeviceRGB, 8 bits per component, rows top to bottom. The
// grey levels are written as equal red, green and blue samples, which keeps the files as they
// were when logos were held as 24-bit pictures.
#include "pdf/pdf_image.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>

namespace tarnwick::pdf {

using images::GreyBitmap;

namespace {

// Samples are converted and compressed this many bytes at a time (at least one row), so a logo
// never needs a second, uncompressed copy of itself.
constexpr std::size_t kSampleChunkBytes = 32 << 10;

}  // namespace

std::string EncodePdfImageObject(const GreyBitmap& bitmap) {
  ZlibStream packer;
  return EncodePdfImageObject(bitmap, packer);
}

std::string EncodePdfImageObject(const GreyBitmap& bitmap, ZlibStream& packer) {
  const auto width = static_cast<std::size_t>(std::max(bitmap.width, 0));
  const auto height = static_cast<std::size_t>(std::max(bitmap.height, 0));
  const auto& src = bitmap.dots;

  const std::size_t row_bytes = width * 3;
  const std::size_t rows_per_chunk = std::min(
      height, std::max<std::size_t>(1, kSampleChunkBytes / std::max<std::size_t>(row_bytes, 1)));
  const auto chunk = std::make_unique_for_overwrite<char[]>(rows_per_chunk * row_bytes);
  std::size_t filled = 0;  // bytes of `chunk` holding samples
  for (std::size_t r = 0; r < height; ++r) {
    const std::size_t row = r * width;
    // Pixels past the end of the buffer read as 0.
    const std::size_t present = row <= src.size() ? std::min(width, src.size() - row) : 0;
    char* out = chunk.get() + filled;
    const std::uint8_t* in = src.data() + (present > 0 ? row : 0);
    for (std::size_t i = 0; i < present; ++i) {
      out[i * 3 + 0] = out[i * 3 + 1] = out[i * 3 + 2] = static_cast<char>(in[i]);
    }
    std::memset(out + present * 3, 0, row_bytes - present * 3);
    filled += row_bytes;
    if (filled == rows_per_chunk * row_bytes) {
      packer.Write({chunk.get(), filled});
      filled = 0;
    }
  }
  packer.Write({chunk.get(), filled});
  const std::string packed = packer.Finish();

  std::string out;
  out.reserve(packed.size() + 200);
  fmt::format_to(std::back_inserter(out),
                 "<< /Type /XObject /Subtype /Image /Width {} /Height {} /ColorSpace /DeviceRGB "
                 "/BitsPerComponent 8 /Filter /FlateDecode /Length {} >>\nstream\n",
                 width, height, packed.size());
  out.append(packed);
  out.append("\nendstream");
  return out;
}

}  // namespace tarnwick::pdf
