/*
 * Builds icon files and the bitmaps inside them by appending bytes in file order, with nothing
 * patched afterwards. EncodeIco copies each image's data unread, so PNG files and IcoBitmap's
 * output go in alike; it works out where the data will lie before appending it.
 */
#include "ico.h"

#include "byte_order.h"

namespace tarnwick::tools {
namespace {

constexpr std::uint32_t kDirectorySize = 6;
constexpr std::uint32_t kEntrySize = 16;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kBitsPerPixel = 32;

std::uint32_t U32(std::size_t value) { return static_cast<std::uint32_t>(value); }

}  // namespace

std::string EncodeIco(std::span<const IcoImage> images) {
  std::string out;
  AppendLittleEndian(out, 0, 2);  // reserved
  AppendLittleEndian(out, 1, 2);  // an icon, not a cursor
  AppendLittleEndian(out, U32(images.size()), 2);
  // The data begins after the whole directory: with four images, at 6 + 4 * 16 = 70.
  std::uint32_t offset = kDirectorySize + kEntrySize * U32(images.size());
  for (const IcoImage& image : images) {
    const auto side = static_cast<std::uint32_t>(image.size) % 256;  // 256 fits as 0
    AppendLittleEndian(out, side, 1);
    AppendLittleEndian(out, side, 1);
    AppendLittleEndian(out, 0, 1);  // no palette
    AppendLittleEndian(out, 0, 1);  // reserved
    AppendLittleEndian(out, 1, 2);  // colour planes
    AppendLittleEndian(out, kBitsPerPixel, 2);
    AppendLittleEndian(out, U32(image.data.size()), 4);
    AppendLittleEndian(out, offset, 4);
    offset += U32(image.data.size());
  }
  // Must keep the order of the entries, because their offsets were summed in it.
  for (const IcoImage& image : images) out.append(image.data);
  return out;
}

// Reads size * size * 4 bytes of `rgba`, which the caller must supply.
std::string IcoBitmap(std::span<const std::uint8_t> rgba, int size) {
  const auto side = static_cast<std::uint32_t>(size);
  // One bit per pixel, rounded up to whole 32-bit words: 32 pixels take 4 bytes, 33 take 8.
  const std::uint32_t mask_stride = (side + 31) / 32 * 4;
  const std::uint32_t pixel_bytes = side * side * 4;
  std::string out;
  out.reserve(kInfoHeaderSize + pixel_bytes + mask_stride * side);
  AppendLittleEndian(out, kInfoHeaderSize, 4);
  AppendLittleEndian(out, side, 4);
  AppendLittleEndian(out, 2 * side, 4);  // the colour rows and the mask rows together
  AppendLittleEndian(out, 1, 2);         // planes
  AppendLittleEndian(out, kBitsPerPixel, 2);
  AppendLittleEndian(out, 0, 4);  // uncompressed
  AppendLittleEndian(out, pixel_bytes + mask_stride * side, 4);
  for (int unused = 0; unused < 4; ++unused) AppendLittleEndian(out, 0, 4);  // resolution, palette

  // The test runs before the decrement, so the unsigned `row` goes from side - 1 down to 0 and the
  // loop still ends.
  for (std::uint32_t row = side; row-- > 0;) {
    for (std::uint32_t x = 0; x < side; ++x) {
      const std::size_t i = (std::size_t{row} * side + x) * 4;
      out.push_back(static_cast<char>(rgba[i + 2]));
      out.push_back(static_cast<char>(rgba[i + 1]));
      out.push_back(static_cast<char>(rgba[i]));
      out.push_back(static_cast<char>(rgba[i + 3]));
    }
  }
  for (std::uint32_t row = side; row-- > 0;) {
    std::string mask(mask_stride, '\0');
    for (std::uint32_t x = 0; x < side; ++x) {
      if (rgba[(std::size_t{row} * side + x) * 4 + 3] == 0) {
        // The leftmost pixel is the highest bit: x = 9 sets 0x40 in byte 1.
        mask[x / 8] = static_cast<char>(mask[x / 8] | (0x80 >> (x % 8)));
      }
    }
    out.append(mask);
  }
  return out;
}

}  // namespace tarnwick::tools
