// Test and benchmark support for previews (header only, never linked into the agent): ESC/POS
// byte builders, a typical receipt, picture crops, and reading a PNG back into dots.
#pragma once

#include <png.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "images/png_testing.h"
#include "ticket_preview/mono_bitmap.h"

namespace tarnwick::ticket_preview {

// How GoogleTest shows a picture in a failed comparison: its size, its ink and its first rows.
inline void PrintTo(const MonoBitmap& b, std::ostream* os) {
  int ink = 0;
  for (std::uint8_t d : b.dots) ink += d;
  *os << b.width << "x" << b.height << ", " << ink << " black dots";
  for (int y = 0; y < std::min(b.height, 48); ++y) {
    *os << "\n";
    for (int x = 0; x < std::min(b.width, 100); ++x) *os << (b.At(x, y) ? '#' : '.');
  }
}

}  // namespace tarnwick::ticket_preview

namespace tarnwick::ticket_preview::testing {

inline std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

// GS v 0 m with the rows given as bytes (rows x row_bytes).
inline std::string RasterCommand(int m, int row_bytes, int rows, std::string_view data) {
  return Bytes({0x1D, 'v', '0', m, row_bytes & 0xFF, row_bytes >> 8, rows & 0xFF, rows >> 8}) +
         std::string(data);
}

// GS ( k: model 2, module size, level, store `data`, print.
inline std::string QRCommands(std::string_view data, int module = 6, char level = '1') {
  const std::size_t n = data.size() + 3;
  std::string s = Bytes({0x1D, '(', 'k', 4, 0, 49, 65, 50, 0});  // model 2
  s += Bytes({0x1D, '(', 'k', 3, 0, 49, 67, module});            // module size
  s += Bytes({0x1D, '(', 'k', 3, 0, 49, 69, level});             // error level
  s += Bytes({0x1D, '(', 'k', static_cast<int>(n & 0xFF), static_cast<int>(n >> 8), 49, 80, 48});
  s += data;
  s += Bytes({0x1D, '(', 'k', 3, 0, 49, 81, 48});  // print
  return s;
}

// GS k in the length-byte form for system m (65-73).
inline std::string BarcodeCommand(int m, std::string_view data) {
  return Bytes({0x1D, 'k', m, static_cast<int>(data.size())}) + std::string(data);
}

// A logo-sized striped raster of `row_bytes` x `rows`.
inline std::string LogoData(int row_bytes, int rows) {
  std::string data;
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < row_bytes; ++x) data.push_back(static_cast<char>((x * 7 + y * 13) % 256));
  }
  return data;
}

// An 80 mm receipt as shops print it: a centred logo, a title, 30 lines of items, a QR code, a
// Code 128 barcode with its text, and a cut.
inline std::string TypicalReceipt() {
  std::string s = Bytes({0x1B, '@', 0x1B, 't', 19, 0x1B, 'a', 1});
  s += RasterCommand(0, 32, 96, LogoData(32, 96));
  s += Bytes({0x1D, '!', 0x11, 0x1B, 'E', 1}) + "TARNWICK CAFE\n" +
       Bytes({0x1D, '!', 0, 0x1B, 'E', 0});
  s += "12 High Street, Tarnwick\n" + Bytes({0x1B, 'a', 0});
  for (int i = 1; i <= 30; ++i) {
    std::string line = "Item " + std::to_string(i) + " Flat white, oat milk";
    line.resize(38, ' ');
    line += std::to_string(i) + ".50 \xD5";  // euro sign in PC858
    s += line + "\n";
  }
  s += Bytes({0x1B, 'a', 1}) +
       QRCommands("https://shop.example.com/order/1024?key=wc_order_AbC123", 6);
  s += "\n" + Bytes({0x1D, 'h', 80, 0x1D, 'w', 2, 0x1D, 'H', 2}) +
       BarcodeCommand(73, "{BTK-1024-7781");
  s += Bytes({0x0A, 0x1B, 'd', 3, 0x1D, 'V', 66, 0});
  return s;
}

// The w x h part of the picture at (x, y); dots outside it read white.
inline MonoBitmap Crop(const MonoBitmap& b, int x, int y, int w, int h) {
  MonoBitmap out(w, h);
  for (int r = 0; r < h; ++r) {
    for (int c = 0; c < w; ++c) {
      const int sx = x + c, sy = y + r;
      if (sx >= 0 && sy >= 0 && sx < b.width && sy < b.height && b.At(sx, sy)) out.Set(c, r);
    }
  }
  return out;
}

using images::testing::CountInk;
using images::testing::DecodePNG;

}  // namespace tarnwick::ticket_preview::testing
