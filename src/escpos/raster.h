// Monochrome pictures as ESC/POS raster images (GS v 0), the one picture command every receipt
// printer takes. Tall pictures go out in bands, since many printers buffer at most 256 rows.
#pragma once

#include <string>

#include "images/bitmap.h"

namespace tarnwick::escpos {

inline constexpr int kMaxBandRows = 256;

// GS v 0 commands (normal size) printing the picture's rows from the top, each band at most
// kMaxBandRows rows; a row is the width rounded up to whole bytes, padded with white. An empty
// picture gives no bytes.
std::string RasterBands(const images::MonoBitmap& picture);

}  // namespace tarnwick::escpos
