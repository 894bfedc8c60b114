/*
 * Builds the icon container in one pass; the total is summed first, since the file header that
 * carries it comes before the images.
 */
#include "icns.h"

#include "byte_order.h"

namespace tarnwick::tools {
namespace {

constexpr std::size_t kHeaderSize = 8;

void AppendHeader(std::string& out, std::string_view type, std::size_t length) {
  out.append(type);
  AppendBigEndian(out, static_cast<std::uint32_t>(length), 4);
}

}  // namespace

std::string EncodeIcns(std::span<const IcnsImage> images) {
  std::size_t total = kHeaderSize;
  for (const IcnsImage& image : images) total += kHeaderSize + image.data.size();
  std::string out;
  out.reserve(total);
  AppendHeader(out, "icns", total);
  for (const IcnsImage& image : images) {
    // The length counts this header too: 7 bytes of data give 15.
    AppendHeader(out, image.type, kHeaderSize + image.data.size());
    out.append(image.data);
  }
  return out;
}

}  // namespace tarnwick::tools
