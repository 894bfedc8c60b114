// PNG files of monochrome pictures: one-bit greyscale (0 black, 1 white), so a receipt's file
// stays small and quick to write.
#pragma once

#include <string>

#include "base/error.h"
#include "ticket_preview/mono_bitmap.h"

namespace tarnwick::ticket_preview {

// The PNG file of the picture, black dots on white; fails for an empty picture or when libpng
// reports an error.
Result<std::string> EncodeMonoPNG(const MonoBitmap& bitmap);

}  // namespace tarnwick::ticket_preview
