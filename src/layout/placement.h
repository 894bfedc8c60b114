// Placement of the planner's barcode, QR and image operations: sizing from millimetre
// presets, the room check, alignment, bars or modules as black rectangles or one bitmap, and the
// caption under a symbol. Encoding and picture decoding happen elsewhere.
#pragma once

#include <cstdint>
#include <utility>

#include "document/document.h"
#include "layout/copy_layout.h"
#include "layout/page.h"

namespace tarnwick::layout {

// A value that is blank or cannot be encoded draws nothing and leaves the cursor alone.
void PlaceBarcode(const document::OpBarcode& op, CopyLayout& layout);
void PlaceQr(const document::OpQr& op, CopyLayout& layout);
// Skipped without a trace when `pictures` is empty, the URL is blank or no picture comes back.
void PlaceImage(const document::OpImage& op, const PictureSource& pictures, CopyLayout& layout);

// The picture's size scaled (up or down) to touch the box max_width x max_height, aspect kept,
// at least 1 x 1; (0, 0) for a picture without pixels.
std::pair<std::int64_t, std::int64_t> FitAspect(std::int64_t width, std::int64_t height,
                                                std::int64_t max_width, std::int64_t max_height);

}  // namespace tarnwick::layout
