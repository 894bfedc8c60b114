// The three picture decoders behind DecodeImage, one file each.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/error.h"
#include "images/picture.h"

namespace tarnwick::images {

Result<Picture> DecodePng(std::string_view data);
Result<Picture> DecodeJpeg(std::string_view data);
Result<Picture> DecodeGif(std::string_view data);

}  // namespace tarnwick::images
