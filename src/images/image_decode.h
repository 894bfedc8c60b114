// Logo pictures: PNG, JPEG and GIF (first frame) decoding, and the conversion of a decoded
// picture into a grey bitmap blended onto white paper.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/error.h"
#include "images/bitmap.h"
#include "images/picture.h"

namespace tarnwick::images {

// The grey bitmap of a picture: 8-bit channels, blended toward white where not opaque, grey by
// 299/587/114 weights. A picture without pixels gives an empty bitmap. Never fails.
GreyBitmap ImageToGrey(const Picture& picture);

// Decodes by the leading signature bytes (PNG, JPEG, GIF) and converts with ImageToGrey. Errors
// are the decoder's own texts ("image: unknown format", "png: ...", "jpeg: ...", "gif: ...").
Result<GreyBitmap> DecodeImageToGrey(std::string_view data);

// The picture itself, before conversion.
Result<Picture> DecodeImage(std::string_view data);

}  // namespace tarnwick::images
