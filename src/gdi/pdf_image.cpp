// PDF 1.4, 8.9.5 (image dictionaries): DeviceRGB, 8 bits per component, rows top to bottom.
#include "gdi/pdf_image.h"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>

#include "gdi/pdf_writer.h"

namespace tarnwick::gdi {

// Negative dimensions count as 0, which keeps the casts to unsigned from producing huge sizes;
// such a bitmap yields an image with no samples.
std::string encodePDFImageObject(const BGRBitmap& bitmap) {
  const auto width = static_cast<std::size_t>(std::max<std::int64_t>(bitmap.Width, 0));
  const auto height = static_cast<std::size_t>(std::max<std::int64_t>(bitmap.Height, 0));
  const auto stride = static_cast<std::size_t>(std::max<std::int64_t>(bitmap.Stride, 0));
  const auto& src = bitmap.Pixels;

  std::string samples(width * height * 3, '\0');
  for (std::size_t r = 0; r < height; ++r) {
    // With three rows, output row 0 reads stored row 2, the last one in memory.
    const std::size_t row = (height - 1 - r) * stride;  // rows are stored bottom-up
    char* out = samples.data() + r * width * 3;
    for (std::size_t i = 0; i < width; ++i) {
      const std::size_t at = row + i * 3;
      // Stops the row at its stride, so pixels are not taken from the neighbouring row, and at the
      // end of the buffer; the samples left over keep their initial 0.
      if (i * 3 + 2 >= stride || at + 2 >= src.size()) break;
      out[i * 3 + 0] = static_cast<char>(src[at + 2]);  // red
      out[i * 3 + 1] = static_cast<char>(src[at + 1]);  // green
      out[i * 3 + 2] = static_cast<char>(src[at + 0]);  // blue
    }
  }
  const std::string packed = zlibCompress(samples);
  std::string out;
  out.reserve(packed.size() + 200);
  // Length counts the compressed bytes alone; the newline before endstream is not part of it.
  fmt::format_to(std::back_inserter(out),
                 "<< /Type /XObject /Subtype /Image /Width {} /Height {} /ColorSpace /DeviceRGB "
                 "/BitsPerComponent 8 /Filter /FlateDecode /Length {} >>\nstream\n",
                 width, height, packed.size());
  out.append(packed);
  out.append("\nendstream");
  return out;
}

}  // namespace tarnwick::gdi
