// The three picture decoders behind DecodeImage, one file each, and the size check they share.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/error.h"
#include "gdi/image_decode.h"

namespace tarnwick::gdi {

Result<Picture> DecodePng(std::string_view data);
Result<Picture> DecodeJpeg(std::string_view data);
Result<Picture> DecodeGif(std::string_view data);

// Refuses empty or oversized declared dimensions; `format` prefixes the message ("png").
Result<void> CheckImageSize(std::string_view format, std::int64_t width, std::int64_t height);

}  // namespace tarnwick::gdi
