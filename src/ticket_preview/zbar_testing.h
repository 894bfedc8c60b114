// Test support (header only): the symbols zbar reads on a monochrome picture. Defines
// TARNWICK_HAVE_ZBAR when zbar's header is installed.
#pragma once

#if __has_include(<zbar.h>)
#include <zbar.h>
#define TARNWICK_HAVE_ZBAR 1

#include <ostream>
#include <string>
#include <vector>

#include "images/bitmap.h"

namespace tarnwick::testing {

struct ZbarSymbol {
  zbar::zbar_symbol_type_t type;
  std::string data;
  bool operator==(const ZbarSymbol&) const = default;
};

inline void PrintTo(const ZbarSymbol& s, std::ostream* os) {
  *os << zbar::zbar_get_symbol_name(s.type) << " " << s.data;
}

// Everything zbar finds on the picture, set on white with a quiet zone all round.
inline std::vector<ZbarSymbol> ScanSymbols(const images::MonoBitmap& picture) {
  using namespace zbar;  // the C API, declared in a namespace when included from C++
  if (picture.Empty()) return {};
  constexpr int kMargin = 40;
  const int w = picture.width + 2 * kMargin, h = picture.height + 2 * kMargin;
  std::vector<unsigned char> grey(static_cast<std::size_t>(w) * h, 0xFF);
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      if (picture.At(x, y)) grey[static_cast<std::size_t>(y + kMargin) * w + x + kMargin] = 0;
    }
  }
  zbar_image_scanner_t* scanner = zbar_image_scanner_create();
  zbar_image_scanner_set_config(scanner, ZBAR_NONE, ZBAR_CFG_ENABLE, 1);
  zbar_image_scanner_set_config(scanner, ZBAR_QRCODE, ZBAR_CFG_BINARY, 1);
  zbar_image_t* image = zbar_image_create();
  zbar_image_set_format(image, zbar_fourcc('Y', '8', '0', '0'));
  zbar_image_set_size(image, static_cast<unsigned>(w), static_cast<unsigned>(h));
  zbar_image_set_data(image, grey.data(), grey.size(), nullptr);
  std::vector<ZbarSymbol> found;
  if (zbar_scan_image(scanner, image) > 0) {
    for (auto* s = zbar_image_first_symbol(image); s; s = zbar_symbol_next(s)) {
      found.push_back({zbar_symbol_get_type(s),
                       std::string(zbar_symbol_get_data(s), zbar_symbol_get_data_length(s))});
    }
  }
  zbar_image_destroy(image);
  zbar_image_scanner_destroy(scanner);
  return found;
}

}  // namespace tarnwick::testing

#endif
