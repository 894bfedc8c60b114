// The steps of the QR encoder, exposed for its tests: the version table, GF(256) arithmetic,
// Reed-Solomon error correction, codeword assembly and the module matrix.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "symbols/qr.h"

namespace tarnwick::symbols {

// One row of the version table at error-correction level M (ISO/IEC 18004 tables 1, 7 and E.1).
struct QRVersion {
  int version = 0;
  int size = 0;            // 17 + 4 × version modules
  int byte_capacity = 0;   // data bytes in byte mode
  int data_codewords = 0;  // all blocks together
  int blocks = 0;          // of equal length at every version here
  int ec_per_block = 0;
  int align_count = 0;  // alignment centre coordinates in use, 0 or 2
  std::array<int, 2> align_centers{};
};

inline constexpr std::array<QRVersion, 6> kQRVersions = {{
    {1, 21, 14, 16, 1, 10, 0, {0, 0}},
    {2, 25, 26, 28, 1, 16, 2, {6, 18}},
    {3, 29, 42, 44, 1, 26, 2, {6, 22}},
    {4, 33, 62, 64, 2, 18, 2, {6, 26}},
    {5, 37, 84, 86, 2, 24, 2, {6, 30}},
    {6, 41, 106, 108, 4, 16, 2, {6, 34}},
}};

inline constexpr int kQRMaxDataCodewords = 108;                       // version 6
inline constexpr int kQRMaxBlocks = 4;                                // version 6
inline constexpr int kQRMaxCodewords = kQRMaxDataCodewords + 4 * 16;  // version 6, with EC
inline constexpr int kQRMaxECPerBlock = 26;                           // version 3

// GF(256) over x^8 + x^4 + x^3 + x^2 + 1, the field of QR's Reed-Solomon code.
inline constexpr unsigned kQRFieldPoly = 0x11D;

// Shift-and-add multiplication with reduction by the field polynomial.
constexpr std::uint8_t GfMul(std::uint8_t a, std::uint8_t b) {
  unsigned x = a, y = b, product = 0;
  while (y != 0) {
    if (y & 1u) product ^= x;
    y >>= 1;
    x <<= 1;
    if (x & 0x100u) x ^= kQRFieldPoly;
  }
  return static_cast<std::uint8_t>(product);
}

// α^i for α = 2, by repeated multiplication; i below 0 counts as 0.
constexpr std::uint8_t GfPow(int i) {
  std::uint8_t r = 1;
  for (int k = 0; k < i; ++k) r = GfMul(r, 2);
  return r;
}

// A short codeword sequence held inline: no allocation on the encoding path.
template <int N>
struct QRBytes {
  std::array<std::uint8_t, N> bytes{};
  int count = 0;

  std::span<const std::uint8_t> View() const {
    return {bytes.data(), static_cast<std::size_t>(count)};
  }
};

// The `ec_count` error-correction codewords of one block (ec_count is clamped to
// 0..kQRMaxECPerBlock): the remainder of block × x^n divided by ∏(x − α^i), i = 0 … n − 1.
QRBytes<kQRMaxECPerBlock> ReedSolomon(std::span<const std::uint8_t> data, int ec_count);

// Mode 0100, 8-bit length, the bytes, terminator, pad codewords 0xEC 0x11 …, then the blocks'
// error correction, data and error correction each interleaved block by block. Data past the
// version's byte capacity is ignored.
QRBytes<kQRMaxCodewords> BuildQrCodewords(std::span<const std::uint8_t> data,
                                          const QRVersion& version);

// Function patterns, the codewords' bits in the zigzag order with mask 000 applied, and the
// format information for level M, mask 000 in both copies.
QRMatrix BuildQrMatrix(const QRVersion& version, std::span<const std::uint8_t> codewords);

}  // namespace tarnwick::symbols
