// A grey-level logo bitmap as a PDF image XObject: top-down RGB samples, Flate-compressed.
#pragma once

#include <string>

#include "images/bitmap.h"
#include "pdf/pdf_writer.h"

namespace tarnwick::pdf {

// The complete body of the image object, stream included. A bitmap whose pixel buffer is shorter
// than Stride x Height reads the missing bytes as 0 rather than past its end.
std::string EncodePdfImageObject(const images::GreyBitmap& bitmap);

// The same body, compressed with `packer` (which must hold no unfinished stream), so that one
// compressor serves every stream of a file.
std::string EncodePdfImageObject(const images::GreyBitmap& bitmap, ZlibStream& packer);

}  // namespace tarnwick::pdf
