// The four strict Base64 variants and the pairing code's flexible decoder: bytes that decode
// encode again to text that decodes to the same bytes.
#include "base/base64.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "config/pairing.h"
#include "fuzz_check.h"

using namespace tarnwick;
using base64::Alphabet;
using base64::Padding;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::AsText(data, size);
  // One input goes through all four alphabet and padding pairs, so a refusal under one pair only
  // moves on to the next.
  for (const Alphabet alphabet : {Alphabet::Standard, Alphabet::URLSafe}) {
    for (const Padding padding : {Padding::Required, Padding::None}) {
      const auto bytes = base64::Decode(text, alphabet, padding);
      if (!bytes) {
        FUZZ_CHECK(bytes.error().message.starts_with("illegal base64 data at input byte "));
        continue;
      }
      // Four characters carry at most three bytes, and the division rounds down for unpadded
      // tails: 3 characters allow 9 / 4 = 2 bytes, 2 characters allow 1.
      FUZZ_CHECK(bytes->size() <= text.size() * 3 / 4);
      const std::string encoded = base64::Encode(*bytes, alphabet, padding);
      // A single byte encodes to 4 characters with padding, two of them "=", and to 2 without.
      if (padding == Padding::Required) FUZZ_CHECK(encoded.size() % 4 == 0);
      if (padding == Padding::None) FUZZ_CHECK(encoded.find('=') == std::string::npos);
      const auto again = base64::Decode(encoded, alphabet, padding);
      // Aborts on failure, so the dereference below always has a value.
      FUZZ_CHECK(again.has_value());
      FUZZ_CHECK(*again == *bytes);
    }
  }

  // Takes no alphabet or padding, hence one run outside the loops.
  const auto flexible = config::DecodeBase64Flexible(text);
  if (flexible) {
    const auto again = config::DecodeBase64Flexible(base64::Encode(*flexible));
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(*again == *flexible);
  }
  return 0;
}
