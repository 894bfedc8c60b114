/*
 * Checks the QR encoder at several depths, from field arithmetic up to the finished symbol.
 * Reed-Solomon results and codeword sequences are compared with a second, naive implementation
 * that works bit by bit and shares no tables with the encoder. Matrix tests read modules back by
 * position. Where zbar is present, symbols are also painted as grey images and decoded, which
 * covers the data placement and masking that the other tests do not compare with a reference.
 */
#include "symbols/qr.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "symbols/qr_internal.h"

#if __has_include(<zbar.h>)
#include <zbar.h>
// Selects which of the two ZbarReadsEveryInputBack definitions below is compiled, so the test name
// exists with or without the library.
#define TARNWICK_HAVE_ZBAR 1
#endif

namespace tarnwick::symbols {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Letters repeat from A after 26, so a shorter sample is a prefix of a longer one. The truncation
// tests depend on this: the first 106 bytes of Sample(300) equal Sample(106).
std::string Sample(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<char>('A' + i % 26));
  return s;
}

// Sizes are compared first because At uses each matrix's own size as its stride. Array elements
// past size × size are not looked at.
bool SameSymbol(const QRMatrix& a, const QRMatrix& b) {
  if (a.size != b.size) return false;
  for (int r = 0; r < a.size; ++r) {
    for (int c = 0; c < a.size; ++c) {
      if (a.At(r, c) != b.At(r, c)) return false;
    }
  }
  return true;
}

TEST(QRTest, VersionFollowsLength) {
  // The lengths sit on both sides of each capacity limit: 14 bytes still fit size 21 and 15 need
  // size 25. Length 0 becomes the one byte "0", while 107 and 300 are cut to 106 and stay at size
  // 41.
  const struct Case {
    std::size_t length;
    int size;
  } kCases[] = {{0, 21},  {1, 21},  {14, 21}, {15, 25}, {26, 25},  {27, 29},  {42, 29}, {43, 33},
                {62, 33}, {63, 37}, {84, 37}, {85, 41}, {106, 41}, {107, 41}, {300, 41}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.length);
    EXPECT_EQ(EncodeQR(Sample(c.length)).size, c.size);
  }
}

TEST(QRTest, EmptyAndOverlongInput) {
  EXPECT_TRUE(SameSymbol(EncodeQR(""), EncodeQR("0")));
  EXPECT_TRUE(SameSymbol(EncodeQR(Sample(300)), EncodeQR(Sample(106))));
  EXPECT_TRUE(SameSymbol(EncodeQR(Sample(107)), EncodeQR(Sample(106))));
  // Both lengths give version 6, so the difference must come from the modules and not from the
  // size. It also shows that SameSymbol can return false.
  EXPECT_FALSE(SameSymbol(EncodeQR(Sample(105)), EncodeQR(Sample(106))));
}

// Reads both copies of the format information back, bit 14 first, in the standard's layout.
TEST(QRTest, FormatInformationDarkModuleAndFinder) {
  // One length per version: these give sizes 21, 25, 29, 33, 37 and 41 in turn.
  for (const std::size_t length : {1u, 20u, 30u, 50u, 70u, 100u}) {
    const QRMatrix m = EncodeQR(Sample(length));
    const int n = m.size;
    SCOPED_TRACE(n);
    unsigned first = 0, second = 0;
    // Shifting left before adding makes the first module read the most significant bit. Each copy
    // takes 15 pushes, so the first ends up as bit 14.
    const auto push = [](unsigned& word, bool dark) { word = word << 1 | (dark ? 1u : 0u); };
    for (int c = 0; c <= 5; ++c) push(first, m.At(8, c));
    push(first, m.At(8, 7));
    push(first, m.At(8, 8));
    push(first, m.At(7, 8));
    // Row 6 is skipped because it belongs to the timing pattern; rows 5 down to 0 carry bits 5
    // down to 0.
    for (int r = 5; r >= 0; --r) push(first, m.At(r, 8));
    // Stops at row n - 7, since the module at row n - 8 is the fixed dark one and not a format
    // bit. These seven give bits 14 to 8, and the row 8 loop gives bits 7 to 0.
    for (int r = n - 1; r >= n - 7; --r) push(second, m.At(r, 8));
    for (int c = n - 8; c <= n - 1; ++c) push(second, m.At(8, c));
    EXPECT_EQ(first, 0x5412u);
    EXPECT_EQ(second, 0x5412u);
    // Unmasked, the five data bits read level M (00) and mask 000.
    EXPECT_EQ((first ^ 0x5412u) >> 10, 0u);

    EXPECT_TRUE(m.At(n - 8, 8));
    // No quiet zone: row 0 starts with the finder's top edge and its separator.
    for (int c = 0; c < 7; ++c) EXPECT_TRUE(m.At(0, c)) << c;
    EXPECT_FALSE(m.At(0, 7));
    // Light ring between the finder's dark border and its 3 × 3 dark centre.
    EXPECT_FALSE(m.At(1, 1));
    EXPECT_TRUE(m.At(3, 3));
    EXPECT_TRUE(m.At(0, n - 1));
    EXPECT_TRUE(m.At(n - 1, 0));
  }
}

TEST(QRTest, GaloisField) {
  EXPECT_EQ(GfPow(0), 1);
  EXPECT_EQ(GfPow(7), 0x80);
  EXPECT_EQ(GfPow(8), 0x1D);  // x^8 reduced by 0x11D
  EXPECT_EQ(GfPow(255), 1);
  EXPECT_EQ(GfMul(0, 0xFF), 0);
  // Exponents add modulo 255 because α^255 is 1. The sums go past that point: a = 238 and b = 26
  // give 264, which must equal α^9.
  for (int a = 0; a < 255; a += 17) {
    for (int b = 0; b < 255; b += 13) EXPECT_EQ(GfMul(GfPow(a), GfPow(b)), GfPow((a + b) % 255));
  }
}

// Version 1-M "HELLO WORLD" from the standard's worked example (alphanumeric data codewords).
TEST(QRTest, ReedSolomonKnownAnswer) {
  // Passed straight to ReedSolomon, because BuildQrCodewords would write a byte mode header in
  // front of the data.
  const Bytes data = {32, 91, 11, 120, 209, 114, 220, 77, 67, 64, 236, 17, 236, 17, 236, 17};
  const Bytes want = {196, 35, 39, 119, 235, 215, 231, 226, 93, 23};
  const auto ec = ReedSolomon(data, 10);
  EXPECT_EQ(Bytes(ec.View().begin(), ec.View().end()), want);
}

// ---- An independent, slow reference for the codeword sequence ----------------------------

std::uint8_t SlowMul(std::uint8_t a, std::uint8_t b) {
  // Works from the top bit of b, doubling the running product, whereas GfMul starts at the low bit
  // and doubles the other factor. For 0x80 × 2, bit 1 sets the product to 0x80, then the next
  // doubling gives 0x100, which reduces to 0x1D.
  int product = 0;
  for (int bit = 7; bit >= 0; --bit) {
    product <<= 1;
    if (product & 0x100) product ^= 0x11D;
    if ((b >> bit) & 1) product ^= a;
  }
  return static_cast<std::uint8_t>(product);
}

Bytes SlowReedSolomon(const Bytes& data, int n) {
  Bytes gen = {1};
  std::uint8_t alpha = 1;
  for (int i = 0; i < n; ++i) {  // gen × (x − α^i)
    Bytes next(gen.size() + 1, 0);
    for (std::size_t j = 0; j < gen.size(); ++j) {
      // The term at j is the product with x, the one at j + 1 the product with α^i; subtraction is
      // XOR in this field. For n = 2, gen goes from {1} to {1, 1} to {1, 3, 2}.
      next[j] ^= gen[j];
      next[j + 1] ^= SlowMul(gen[j], alpha);
    }
    gen = next;
    alpha = SlowMul(alpha, 2);
  }
  Bytes rem = data;
  // The n zeros multiply the data by x^n. They also keep rem[i + j] in bounds, as gen has n + 1
  // entries.
  rem.resize(data.size() + static_cast<std::size_t>(n), 0);
  for (std::size_t i = 0; i < data.size(); ++i) {  // long division, highest degree first
    // Copied before the inner loop, which clears rem[i] in its first step because gen[0] is 1.
    const std::uint8_t coef = rem[i];
    if (coef == 0) continue;
    for (std::size_t j = 0; j < gen.size(); ++j) rem[i + j] ^= SlowMul(gen[j], coef);
  }
  return Bytes(rem.begin() + static_cast<std::ptrdiff_t>(data.size()), rem.end());
}

// Precondition: the text fits the capacity and data_codewords is a multiple of blocks, since the
// blocks are cut to equal length.
Bytes SlowCodewords(const std::string& text, int data_codewords, int blocks, int ec_per_block) {
  std::vector<bool> bits;
  const auto put = [&](unsigned value, int count) {
    for (int i = count - 1; i >= 0; --i) bits.push_back(((value >> i) & 1) != 0);
  };
  put(0b0100, 4);
  put(static_cast<unsigned>(text.size()), 8);
  for (const char c : text) put(static_cast<unsigned char>(c), 8);
  const int capacity = 8 * data_codewords;
  // At full capacity the terminator still fits exactly: 62 bytes in version 4 take 4 + 8 + 496 =
  // 508 of 512 bits.
  put(0, std::min(4, capacity - static_cast<int>(bits.size())));
  while (bits.size() % 8 != 0) bits.push_back(false);
  Bytes data;
  for (std::size_t i = 0; i < bits.size(); i += 8) {
    unsigned byte = 0;
    for (std::size_t k = 0; k < 8; ++k) byte = byte << 1 | (bits[i + k] ? 1u : 0u);
    data.push_back(static_cast<std::uint8_t>(byte));
  }
  for (bool ec = true; static_cast<int>(data.size()) < data_codewords; ec = !ec)
    data.push_back(ec ? 0xEC : 0x11);

  const std::size_t len = data.size() / static_cast<std::size_t>(blocks);
  std::vector<Bytes> data_blocks, ec_blocks;
  for (int b = 0; b < blocks; ++b) {
    data_blocks.emplace_back(data.begin() + static_cast<std::ptrdiff_t>(b * len),
                             data.begin() + static_cast<std::ptrdiff_t>((b + 1) * len));
    ec_blocks.push_back(SlowReedSolomon(data_blocks.back(), ec_per_block));
  }
  Bytes out;
  // Takes one codeword from each block in turn. With two blocks of 43, output 0 is data codeword
  // 0, output 1 is data codeword 43, and error correction begins at output 86.
  for (std::size_t i = 0; i < len; ++i) {
    for (const auto& block : data_blocks) out.push_back(block[i]);
  }
  for (int i = 0; i < ec_per_block; ++i) {
    for (const auto& block : ec_blocks) out.push_back(block[static_cast<std::size_t>(i)]);
  }
  return out;
}

// Both the table-driven degrees (10, 16, 18, 24, 26) and the others, against long division.
TEST(QRTest, ReedSolomonMatchesLongDivision) {
  // Degrees 1, 7, 13 and 22 have no product table, so they take the byte-wise loop in ReedSolomon.
  for (const int n : {1, 7, 10, 13, 16, 18, 22, 24, 26}) {
    // Covers data shorter than the remainder as well as data longer than the largest block in the
    // version table, 44.
    for (const std::size_t length : {1u, 16u, 43u, 60u}) {
      SCOPED_TRACE(std::to_string(n) + " × " + std::to_string(length));
      Bytes data;
      for (std::size_t i = 0; i < length; ++i)
        data.push_back(static_cast<std::uint8_t>(i * 151 + n));
      const auto ec = ReedSolomon(data, n);
      EXPECT_EQ(Bytes(ec.View().begin(), ec.View().end()), SlowReedSolomon(data, n));
    }
  }
  EXPECT_EQ(ReedSolomon(Bytes{1, 2, 3}, 0).count, 0);
  EXPECT_EQ(ReedSolomon(Bytes{1, 2, 3}, 99).count, kQRMaxECPerBlock);
}

TEST(QRTest, CodewordsMatchSlowReference) {
  // Lengths 26, 62 and 106 fill their version and need no pad codewords; 1, 30 and 63 leave 13, 12
  // and 21 to be padded.
  const struct Case {
    std::size_t length;
    int version, data_codewords, blocks, ec_per_block;
  } kCases[] = {
      {63, 5, 86, 2, 24},  // two blocks of 43 + 24
      {1, 1, 16, 1, 10},  {26, 2, 28, 1, 16},   {30, 3, 44, 1, 26},
      {62, 4, 64, 2, 18}, {106, 6, 108, 4, 16},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.length);
    std::string text;
    for (std::size_t i = 0; i < c.length; ++i) text.push_back(static_cast<char>(i * 37 + 11));
    const QRVersion& v = kQRVersions[static_cast<std::size_t>(c.version - 1)];
    // The expected sequence is built from the case's own numbers, so a differing table row stops
    // the test here instead of showing up as a codeword mismatch.
    ASSERT_EQ(v.data_codewords, c.data_codewords);
    ASSERT_EQ(v.blocks, c.blocks);
    ASSERT_EQ(v.ec_per_block, c.ec_per_block);
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                                              text.size());
    const auto got = BuildQrCodewords(bytes, v);
    EXPECT_EQ(Bytes(got.View().begin(), got.View().end()),
              SlowCodewords(text, c.data_codewords, c.blocks, c.ec_per_block));
  }
}

#ifdef TARNWICK_HAVE_ZBAR

using namespace zbar;  // the C API, declared in a namespace when included from C++

// Paints the symbol with a 4-module quiet zone, 4 px per module, and reads it with zbar in
// binary mode, so the bytes come back unconverted.
std::vector<std::string> Decode(const QRMatrix& m) {
  constexpr int kPx = 4, kQuiet = 4;
  // For version 1 this is (21 + 8) × 4 = 116 pixels.
  const int side = (m.size + 2 * kQuiet) * kPx;
  std::vector<unsigned char> grey(static_cast<std::size_t>(side * side), 0xFF);
  for (int r = 0; r < m.size; ++r) {
    for (int c = 0; c < m.size; ++c) {
      if (!m.At(r, c)) continue;
      for (int y = (r + kQuiet) * kPx; y < (r + kQuiet + 1) * kPx; ++y) {
        for (int x = (c + kQuiet) * kPx; x < (c + kQuiet + 1) * kPx; ++x)
          grey[static_cast<std::size_t>(y) * side + x] = 0;
      }
    }
  }
  zbar_image_scanner_t* scanner = zbar_image_scanner_create();
  // ZBAR_NONE addresses all symbologies at once, so this must come before QR codes are enabled
  // again.
  zbar_image_scanner_set_config(scanner, ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
  zbar_image_scanner_set_config(scanner, ZBAR_QRCODE, ZBAR_CFG_ENABLE, 1);
  zbar_image_scanner_set_config(scanner, ZBAR_QRCODE, ZBAR_CFG_BINARY, 1);
  zbar_image_t* image = zbar_image_create();
  zbar_image_set_format(image, zbar_fourcc('Y', '8', '0', '0'));
  zbar_image_set_size(image, static_cast<unsigned>(side), static_cast<unsigned>(side));
  // The null cleanup handler leaves the pixels owned by grey, which must outlive the scan.
  zbar_image_set_data(image, grey.data(), grey.size(), nullptr);
  std::vector<std::string> found;
  // A failed scan or an empty result leaves found empty, which the callers' comparison reports as
  // a mismatch.
  if (zbar_scan_image(scanner, image) > 0) {
    for (auto* sym = zbar_image_first_symbol(image); sym; sym = zbar_symbol_next(sym)) {
      // The explicit length keeps zero bytes in the text, and the copy is made before the image is
      // destroyed.
      found.emplace_back(zbar_symbol_get_data(sym), zbar_symbol_get_data_length(sym));
    }
  }
  zbar_image_destroy(image);
  zbar_image_scanner_destroy(scanner);
  return found;
}

TEST(QRTest, ZbarReadsEveryInputBack) {
  std::string all_bytes;
  for (int b = 0; b < 256; ++b) all_bytes.push_back(static_cast<char>(b));
  const struct Case {
    std::string name;
    std::string input;
    std::string want;
  } kCases[] = {
      {"empty reads as 0", "", "0"},
      {"one digit", "7", "7"},
      {"order number", "TK-1024", "TK-1024"},
      {"14 bytes", Sample(14), Sample(14)},
      {"63 bytes", Sample(63), Sample(63)},
      {"URL", "https://shop.example.com/my-account/view-order/1024/?key=wc_order_AbC123",
       "https://shop.example.com/my-account/view-order/1024/?key=wc_order_AbC123"},
      {"UTF-8 text", "订单 #1024 — Grüße, café ☕", "订单 #1024 — Grüße, café ☕"},
      {"low binary bytes", all_bytes.substr(0, 100), all_bytes.substr(0, 100)},
      {"high binary bytes", all_bytes.substr(150, 106), all_bytes.substr(150, 106)},
      {"zero bytes", std::string(40, '\0'), std::string(40, '\0')},
      {"cut to 106 bytes", Sample(300), Sample(106)},
  };
  // Steps of 7 from 1 end exactly on 106 and pass through all six versions. Comparing with a
  // one-element vector also requires that exactly one symbol is found.
  for (std::size_t length = 1; length <= kQRMaxBytes; length += 7) {
    SCOPED_TRACE(length);
    EXPECT_EQ(Decode(EncodeQR(Sample(length))), std::vector<std::string>{Sample(length)});
  }
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Decode(EncodeQR(c.input)), std::vector<std::string>{c.want});
  }
}

#else

TEST(QRTest, ZbarReadsEveryInputBack) {
  // With CI set to "true" a missing zbar is a failure, so the decoding check cannot drop out
  // unnoticed there; elsewhere the test is only skipped.
  if (const char* ci = std::getenv("CI"); ci && std::string(ci) == "true")
    FAIL() << "zbar is missing";
  GTEST_SKIP() << "zbar.h not installed";
}

#endif

}  // namespace
}  // namespace tarnwick::symbols
