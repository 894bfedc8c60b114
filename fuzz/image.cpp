// Logo files come from any URL the store names: PNG, JPEG or GIF of any shape, truncated or
// hostile. Whatever decodes is a well-formed grey bitmap. A mutated PNG nearly always fails its
// chunk checksums, so PNG inputs are also decoded with every chunk's CRC recomputed; that lets
// the fuzzer reach the decoder behind libpng's checks.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "images/image_decode.h"

using namespace tarnwick;

namespace {

constexpr std::string_view kPNGSignature = "\x89PNG\r\n\x1a\n";

std::uint32_t ReadBE32(const std::string& s, std::size_t at) {
  return (std::uint32_t{static_cast<unsigned char>(s[at])} << 24) |
         (std::uint32_t{static_cast<unsigned char>(s[at + 1])} << 16) |
         (std::uint32_t{static_cast<unsigned char>(s[at + 2])} << 8) |
         std::uint32_t{static_cast<unsigned char>(s[at + 3])};
}

// A copy whose complete chunks carry correct CRCs.
std::string WithFixedCrCs(std::string png) {
  std::size_t at = kPNGSignature.size();
  while (at + 12 <= png.size()) {
    const std::size_t length = ReadBE32(png, at);
    if (length > png.size() - at - 12) break;
    const auto* type_and_data = reinterpret_cast<const Bytef*>(png.data() + at + 4);
    const auto crc = static_cast<std::uint32_t>(
        crc32(crc32(0, nullptr, 0), type_and_data, static_cast<uInt>(length + 4)));
    const std::size_t crc_at = at + 8 + length;
    for (int i = 0; i < 4; ++i) png[crc_at + i] = static_cast<char>(crc >> (24 - 8 * i));
    at = crc_at + 4;
  }
  return png;
}

void Check(std::string_view data) {
  const auto bmp = images::DecodeImageToGrey(data);
  if (!bmp) {
    FUZZ_CHECK(!bmp.error().message.empty());
    return;
  }
  if (bmp->Empty()) return;
  FUZZ_CHECK(bmp->width <= images::kMaxImageSide && bmp->height <= images::kMaxImageSide);
  FUZZ_CHECK(static_cast<std::int64_t>(bmp->width) * bmp->height <= images::kMaxImagePixels);
  FUZZ_CHECK(bmp->dots.size() == static_cast<std::size_t>(bmp->width) * bmp->height);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::AsText(data, size);
  Check(input);
  if (input.starts_with(kPNGSignature)) {
    const std::string fixed = WithFixedCrCs(std::string(input));
    if (fixed != input) Check(fixed);
  }
  return 0;
}
