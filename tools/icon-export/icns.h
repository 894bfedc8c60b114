// The macOS icon container: a list of typed images behind one header.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace tarnwick::tools {

struct IcnsImage {
  std::string_view type;  // four characters, such as "ic07"
  std::string data;       // the image, here a PNG file
};

// The .icns file: "icns" and the file's length, then per image its type, its length with this
// 8-byte header, and its bytes; lengths are big-endian.
std::string EncodeIcns(std::span<const IcnsImage> images);

}  // namespace tarnwick::tools
