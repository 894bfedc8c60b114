// QR symbols for order links: any bytes give a symbol of the smallest version that holds them.
#include "symbols/qr.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz_check.h"

using namespace tarnwick;

namespace {

// Byte-mode capacity at level M of versions 1 to 6.
constexpr std::array<std::size_t, 6> kCapacity = {14, 26, 42, 62, 84, 106};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const symbols::QRMatrix m = symbols::EncodeQR(fuzz::AsText(data, size));
  std::size_t held = size == 0 ? 1 : (size > symbols::kQRMaxBytes ? symbols::kQRMaxBytes : size);
  int version = 1;
  while (kCapacity[static_cast<std::size_t>(version - 1)] < held) ++version;
  FUZZ_CHECK(m.size == 21 + 4 * (version - 1));

  const auto n = static_cast<std::size_t>(m.size);
  for (std::size_t i = 0; i < m.dark.size(); ++i) {
    FUZZ_CHECK(m.dark[i] <= 1);
    if (i >= n * n) FUZZ_CHECK(m.dark[i] == 0);
  }
  // The three finder patterns: a dark 7x7 ring around a light ring around a dark 3x3 core.
  for (const auto [r0, c0] :
       {std::array{0, 0}, std::array{0, m.size - 7}, std::array{m.size - 7, 0}}) {
    for (int r = 0; r < 7; ++r) {
      for (int c = 0; c < 7; ++c) {
        const int ring = std::max(std::abs(r - 3), std::abs(c - 3));
        FUZZ_CHECK(m.At(r0 + r, c0 + c) == (ring != 2));
      }
    }
  }
  // Timing patterns alternate between the finders.
  for (int i = 8; i < m.size - 8; ++i) {
    FUZZ_CHECK(m.At(6, i) == (i % 2 == 0));
    FUZZ_CHECK(m.At(i, 6) == (i % 2 == 0));
  }
  return 0;
}
