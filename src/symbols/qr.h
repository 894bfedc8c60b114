// QR Code Model 2 symbols (ISO/IEC 18004) in the one form the receipts need: byte mode, error
// correction level M, versions 1 to 6, mask 000. The encoder never fails.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace tarnwick::symbols {

inline constexpr int kQRMaxSize = 41;            // version 6
inline constexpr std::size_t kQRMaxBytes = 106;  // byte capacity of version 6 at level M

// A square module matrix without quiet zone, row 0 at the top, column 0 at the left.
struct QRMatrix {
  int size = 0;  // 21 to 41 modules
  // Row-major with a stride of Size: Dark[row * Size + column] is 1 for a dark module, else 0.
  std::array<std::uint8_t, std::size_t{kQRMaxSize} * kQRMaxSize> dark{};

  bool At(int row, int column) const { return dark[row * size + column] != 0; }
};

// Takes the bytes as they are (no UTF-8 handling); empty text encodes "0", text past 106 bytes is
// cut to its first 106 bytes, and the smallest version that holds it is chosen.
QRMatrix EncodeQR(std::string_view text);

}  // namespace tarnwick::symbols
