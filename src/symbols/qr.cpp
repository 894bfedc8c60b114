// QR Code Model 2 (ISO/IEC 18004): byte mode (7.4.5), level M, versions 1-6, mask 000.
// Everything that does not depend on the data (function patterns, format information, the
// zigzag placement order and the mask over data modules) is computed at compile time per
// version, so encoding is Reed-Solomon plus flipping the modules of the 1 bits.
#include <algorithm>
#include <cstring>

#include "symbols/qr_internal.h"

namespace tarnwick::symbols {
namespace {

constexpr std::uint8_t kModeByte = 0x4;  // mode indicator 0100
constexpr std::uint8_t kPadCodewords[2] = {0xEC, 0x11};
constexpr unsigned kFormatM000 = 0x5412;  // level M, mask 000, BCH-coded and masked (7.9)
constexpr std::string_view kEmptyValue = "0";

static_assert(kQRVersions.back().byte_capacity == static_cast<int>(kQRMaxBytes));

// With 2 codewords of overhead (4-bit mode, 8-bit length, 4-bit terminator) at every version,
// data that fits always leaves room for the whole terminator, and the stream ends on a byte
// boundary: the bytes sit shifted by one nibble.
constexpr bool NibbleAligned() {
  for (const QRVersion& v : kQRVersions) {
    if (v.data_codewords - v.byte_capacity != 2 || v.data_codewords % v.blocks != 0) return false;
    if (v.ec_per_block > kQRMaxECPerBlock) return false;
    if (v.data_codewords + v.blocks * v.ec_per_block > kQRMaxCodewords) return false;
  }
  return true;
}
static_assert(NibbleAligned());

// ---- GF(256) tables and generator polynomials -------------------------------------------

struct FieldTables {
  std::array<std::uint8_t, 512> exp{};  // doubled so log a + log b needs no reduction
  std::array<std::uint8_t, 256> log{};
};

constexpr FieldTables kField = [] {
  FieldTables t;
  std::uint8_t x = 1;
  for (int i = 0; i < 255; ++i) {
    t.exp[i] = t.exp[i + 255] = x;
    t.log[x] = static_cast<std::uint8_t>(i);
    x = GfMul(x, 2);
  }
  return t;
}();
static_assert(kField.exp[8] == GfPow(8) && kField.exp[254] == GfPow(254));

// ∏(x − α^i) for i = 0 … n − 1, highest degree first with the leading 1; minus is plus here.
constexpr std::array<std::uint8_t, kQRMaxECPerBlock + 1> Generator(int n) {
  std::array<std::uint8_t, kQRMaxECPerBlock + 1> g{};
  g[0] = 1;
  for (int i = 0; i < n; ++i) {
    for (int j = i + 1; j >= 1; --j) {
      g[j] = static_cast<std::uint8_t>(g[j] ^ GfMul(g[j - 1], GfPow(i)));
    }
  }
  return g;
}

// Logs of the generator's coefficients below the leading 1, per degree. None is zero, so every
// coefficient has a log.
using GeneratorLogs = std::array<std::array<std::uint8_t, kQRMaxECPerBlock>, kQRMaxECPerBlock + 1>;

constexpr bool GeneratorsNonZero() {
  for (int n = 1; n <= kQRMaxECPerBlock; ++n) {
    const auto g = Generator(n);
    for (int j = 1; j <= n; ++j) {
      if (g[j] == 0) return false;
    }
  }
  return true;
}
static_assert(GeneratorsNonZero());

constexpr GeneratorLogs kGenerators = [] {
  GeneratorLogs logs{};
  for (int n = 1; n <= kQRMaxECPerBlock; ++n) {
    const auto g = Generator(n);
    for (int j = 0; j < n; ++j) logs[n][j] = kField.log[g[j + 1]];
  }
  return logs;
}();

// Products of every factor with the generator coefficients, for the degrees the version table
// uses, packed eight to a 64-bit word (coefficient j in bits 8·(j mod 8) of word j ÷ 8): one
// row read and four word operations per data codeword.
constexpr int kRegisterWords = 4;  // 32 bytes hold the longest remainder, 26
static_assert(kRegisterWords * 8 >= kQRMaxECPerBlock);

struct ProductTable {
  int degree = 0;
  std::array<std::array<std::uint64_t, kRegisterWords>, 256> row{};
};

constexpr int kProductTables = 5;  // 10, 16, 26, 18 and 24 error-correction codewords

constexpr std::array<ProductTable, kProductTables> kProducts = [] {
  std::array<ProductTable, kProductTables> all{};
  int count = 0;
  for (const QRVersion& v : kQRVersions) {
    bool seen = false;
    for (int i = 0; i < count; ++i) seen = seen || all[i].degree == v.ec_per_block;
    if (seen) continue;
    ProductTable& t = all[count++];
    t.degree = v.ec_per_block;
    for (int f = 1; f < 256; ++f) {
      for (int j = 0; j < t.degree; ++j) {
        const std::uint64_t product = kField.exp[kField.log[f] + kGenerators[t.degree][j]];
        t.row[f][j / 8] |= product << (8 * (j % 8));
      }
    }
  }
  return all;
}();
static_assert(kProducts.back().degree != 0, "one table per distinct degree");

const ProductTable* ProductsFor(int degree) {
  for (const ProductTable& t : kProducts) {
    if (t.degree == degree) return &t;
  }
  return nullptr;
}

// ---- Per-version matrix templates --------------------------------------------------------

struct MatrixTemplate {
  int size = 0;
  // Function patterns and format information; data modules hold the mask alone (a 0 bit).
  std::array<std::uint8_t, std::size_t{kQRMaxSize} * kQRMaxSize> base{};
  // Data modules in placement order, as row-major indices.
  std::array<std::uint16_t, std::size_t{kQRMaxSize} * kQRMaxSize> order{};
  int data_modules = 0;
};

constexpr int AbsDiff(int a, int b) { return a > b ? a - b : b - a; }

constexpr MatrixTemplate MakeTemplate(const QRVersion& v) {
  MatrixTemplate t;
  const int n = v.size;
  t.size = n;
  std::array<bool, std::size_t{kQRMaxSize} * kQRMaxSize> function{};
  const auto set = [&](int r, int c, bool dark) {
    t.base[r * n + c] = dark ? 1 : 0;
    function[r * n + c] = true;
  };

  // 6.3.3 finder patterns with their light separators.
  const int corners[3][2] = {{0, 0}, {0, n - 7}, {n - 7, 0}};
  for (const auto& corner : corners) {
    for (int dr = -1; dr <= 7; ++dr) {
      for (int dc = -1; dc <= 7; ++dc) {
        const int r = corner[0] + dr, c = corner[1] + dc;
        if (r < 0 || r >= n || c < 0 || c >= n) continue;
        const int ring = std::max(AbsDiff(dr, 3), AbsDiff(dc, 3));  // 0..4 from the centre
        set(r, c, ring <= 1 || ring == 3);
      }
    }
  }
  // 6.3.5 timing patterns.
  for (int i = 8; i <= n - 9; ++i) {
    set(6, i, i % 2 == 0);
    set(i, 6, i % 2 == 0);
  }
  // 6.3.6 alignment patterns, except where they would overlap a finder.
  for (int a = 0; a < v.align_count; ++a) {
    for (int b = 0; b < v.align_count; ++b) {
      const int ar = v.align_centers[a], ac = v.align_centers[b];
      if ((ar == 6 && ac == 6) || (ar == 6 && ac == n - 7) || (ar == n - 7 && ac == 6)) continue;
      for (int dr = -2; dr <= 2; ++dr) {
        for (int dc = -2; dc <= 2; ++dc) {
          set(ar + dr, ac + dc, std::max(AbsDiff(dr, 0), AbsDiff(dc, 0)) != 1);
        }
      }
    }
  }
  // The dark module beside the bottom-left finder.
  set(n - 8, 8, true);

  // 7.9.1 format information, both copies; bit 14 is the most significant.
  const auto bit = [](int i) { return ((kFormatM000 >> i) & 1u) != 0; };
  for (int c = 0; c <= 5; ++c) set(8, c, bit(14 - c));
  set(8, 7, bit(8));
  set(8, 8, bit(7));
  set(7, 8, bit(6));
  for (int r = 0; r <= 5; ++r) set(r, 8, bit(r));
  for (int b = 8; b <= 14; ++b) set(n - 15 + b, 8, bit(b));
  for (int b = 0; b <= 7; ++b) set(8, n - 1 - b, bit(b));

  // 7.7.3 placement: column pairs from the right, skipping the vertical timing column,
  // alternately upwards and downwards; right column before left. Mask 000 inverts a module
  // when row + column is even, so a 0 bit there shows dark.
  bool upward = true;
  for (int right = n - 1; right >= 1; right -= 2) {
    if (right == 6) right = 5;
    for (int i = 0; i < n; ++i) {
      const int r = upward ? n - 1 - i : i;
      for (int c = right; c >= right - 1; --c) {
        if (function[r * n + c]) continue;
        t.base[r * n + c] = (r + c) % 2 == 0 ? 1 : 0;
        t.order[t.data_modules++] = static_cast<std::uint16_t>(r * n + c);
      }
    }
    upward = !upward;
  }
  return t;
}

constexpr std::array<MatrixTemplate, kQRVersions.size()> kTemplates = [] {
  std::array<MatrixTemplate, kQRVersions.size()> all{};
  for (std::size_t i = 0; i < kQRVersions.size(); ++i) all[i] = MakeTemplate(kQRVersions[i]);
  return all;
}();

// Every version has room for all its codewords, with 0 to 7 remainder bits.
constexpr bool TemplatesHoldCodewords() {
  for (std::size_t i = 0; i < kQRVersions.size(); ++i) {
    const int bits =
        8 * (kQRVersions[i].data_codewords + kQRVersions[i].blocks * kQRVersions[i].ec_per_block);
    const int spare = kTemplates[i].data_modules - bits;
    if (spare < 0 || spare > 7) return false;
  }
  return true;
}
static_assert(TemplatesHoldCodewords());

const QRVersion& VersionFor(std::size_t length) {
  for (const QRVersion& v : kQRVersions) {
    if (static_cast<std::size_t>(v.byte_capacity) >= length) return v;
  }
  return kQRVersions.back();
}

}  // namespace

QRBytes<kQRMaxECPerBlock> ReedSolomon(std::span<const std::uint8_t> data, int ec_count) {
  QRBytes<kQRMaxECPerBlock> ec;
  const int n = std::clamp(ec_count, 0, kQRMaxECPerBlock);
  ec.count = n;
  if (n == 0) return ec;
  std::uint8_t* rem = ec.bytes.data();
  // Polynomial division by shifting: the remainder register takes one data codeword at a time.
  if (const ProductTable* products = ProductsFor(n)) {
    // The register as four words, byte 0 (the next coefficient out) lowest: shifting the
    // polynomial by one degree is a one-byte shift across the words.
    std::uint64_t w0 = 0, w1 = 0, w2 = 0, w3 = 0;
    for (const std::uint8_t d : data) {
      const auto& row = products->row[static_cast<std::uint8_t>(d ^ w0)];
      w0 = ((w0 >> 8) | (w1 << 56)) ^ row[0];
      w1 = ((w1 >> 8) | (w2 << 56)) ^ row[1];
      w2 = ((w2 >> 8) | (w3 << 56)) ^ row[2];
      w3 = (w3 >> 8) ^ row[3];
    }
    const std::uint64_t words[kRegisterWords] = {w0, w1, w2, w3};
    for (int j = 0; j < n; ++j) rem[j] = static_cast<std::uint8_t>(words[j / 8] >> (8 * (j % 8)));
    return ec;
  }
  const auto& gen = kGenerators[n];
  for (const std::uint8_t d : data) {
    const std::uint8_t factor = d ^ rem[0];
    std::memmove(rem, rem + 1, static_cast<std::size_t>(n - 1));
    rem[n - 1] = 0;
    if (factor == 0) continue;
    const unsigned log_factor = kField.log[factor];
    for (int j = 0; j < n; ++j) rem[j] ^= kField.exp[log_factor + gen[j]];
  }
  return ec;
}

QRBytes<kQRMaxCodewords> BuildQrCodewords(std::span<const std::uint8_t> data,
                                          const QRVersion& version) {
  QRBytes<kQRMaxCodewords> out;
  const int total_data = std::clamp(version.data_codewords, 2, kQRMaxDataCodewords);
  const int blocks = std::clamp(version.blocks, 1, kQRMaxBlocks);
  const std::size_t length =
      std::min<std::size_t>(data.size(), static_cast<std::size_t>(total_data - 2));

  // 7.4: mode, 8-bit count, the bytes, a 4-bit terminator; one nibble out of step throughout.
  std::array<std::uint8_t, kQRMaxDataCodewords> stream{};
  stream[0] = static_cast<std::uint8_t>(kModeByte << 4 | length >> 4);
  std::uint8_t carry = static_cast<std::uint8_t>(length << 4);
  for (std::size_t i = 0; i < length; ++i) {
    stream[i + 1] = static_cast<std::uint8_t>(carry | data[i] >> 4);
    carry = static_cast<std::uint8_t>(data[i] << 4);
  }
  stream[length + 1] = carry;  // low nibble: the terminator
  for (int i = static_cast<int>(length) + 2, p = 0; i < total_data; ++i, p ^= 1) {
    stream[i] = kPadCodewords[p];
  }

  // 7.6: data codewords of every block in turn, then their error correction in turn.
  const int block_len = total_data / blocks;
  const int ec_len = std::clamp(version.ec_per_block, 0, kQRMaxECPerBlock);
  for (int b = 0; b < blocks; ++b) {
    const std::span<const std::uint8_t> block(stream.data() + std::ptrdiff_t{b} * block_len,
                                              static_cast<std::size_t>(block_len));
    for (int i = 0; i < block_len; ++i) out.bytes[i * blocks + b] = block[i];
    const auto ec = ReedSolomon(block, ec_len);
    for (int i = 0; i < ec_len; ++i) out.bytes[blocks * block_len + i * blocks + b] = ec.bytes[i];
  }
  out.count = blocks * (block_len + ec_len);
  return out;
}

QRMatrix BuildQrMatrix(const QRVersion& version, std::span<const std::uint8_t> codewords) {
  if (version.version < 1 || version.version > static_cast<int>(kTemplates.size())) return {};
  const MatrixTemplate& t = kTemplates[version.version - 1];
  QRMatrix m{.size = t.size, .dark = t.base};
  const std::size_t count =
      std::min(codewords.size(), static_cast<std::size_t>(t.data_modules / 8));
  const std::uint16_t* order = t.order.data();
  for (std::size_t i = 0; i < count; ++i, order += 8) {
    const unsigned byte = codewords[i];
    if (byte == 0) continue;
    for (int k = 0; k < 8; ++k) {
      m.dark[order[k]] ^= static_cast<std::uint8_t>((byte >> (7 - k)) & 1u);  // bit 7 first
    }
  }
  return m;
}

QRMatrix EncodeQR(std::string_view text) {
  if (text.empty()) text = kEmptyValue;
  if (text.size() > kQRMaxBytes) text = text.substr(0, kQRMaxBytes);  // may split a character
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                                            text.size());
  const QRVersion& version = VersionFor(bytes.size());
  const auto codewords = BuildQrCodewords(bytes, version);
  return BuildQrMatrix(version, codewords.View());
}

}  // namespace tarnwick::symbols
