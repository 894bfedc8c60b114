/*
 * Turns a pairing code into a checked payload. Trimming and prefix removal come first, then
 * Base64, then JSON, and last the URL and token checks, so an error tells which stage stopped. The
 * Base64 step keeps no state and simply tries its variants in turn.
 */
#include "config/pairing.h"

#include <array>
#include <utility>

#include "base/base64.h"
#include "base/text.h"

namespace tarnwick::config {
namespace {

constexpr std::string_view kPairPrefix = "TKPAIR:";

}  // namespace

Result<std::string> DecodeBase64Flexible(std::string_view text) {
  using base64::Alphabet;
  using base64::Padding;
  constexpr std::array<std::pair<Alphabet, Padding>, 4> kVariants = {{
      {Alphabet::Standard, Padding::Required},
      {Alphabet::Standard, Padding::None},
      {Alphabet::URLSafe, Padding::Required},
      {Alphabet::URLSafe, Padding::None},
  }};
  const std::string_view trimmed = text::TrimSpace(text);
  Result<std::string> decoded;
  for (const auto& [alphabet, padding] : kVariants) {
    decoded = base64::Decode(trimmed, alphabet, padding);
    if (decoded) return decoded;
  }
  return decoded;
}

Result<PairingPayload> ParsePairingCode(std::string_view code) {
  std::string_view rest = text::TrimSpace(code);
  if (rest.empty()) return Fail("pairing code is empty");
  // A code that is just the prefix leaves an empty rest, which decodes to zero bytes and then
  // fails as JSON.
  if (rest.size() >= kPairPrefix.size() &&
      text::ToUpperASCII(rest.substr(0, kPairPrefix.size())) == kPairPrefix) {
    rest = text::TrimSpace(rest.substr(kPairPrefix.size()));
  }

  auto bytes = DecodeBase64Flexible(rest);
  if (!bytes) return Wrap("invalid pairing code format: ", bytes.error());

  PairingPayload payload;
  if (auto decoded = json::Decode(*bytes, payload); !decoded)
    return Wrap("invalid pairing code JSON: ", decoded.error());

  payload.url = std::string(text::TrimRight(text::TrimSpace(payload.url), "/"));
  payload.token = text::Trim(payload.token);
  payload.name = text::Trim(payload.name);

  const std::string_view url = payload.url;
  if (!url.starts_with("http://") && !url.starts_with("https://"))
    return Fail("pairing code is missing a valid http(s) store URL");
  if (payload.token.empty()) return Fail("pairing code is missing printer token");
  return payload;
}

}  // namespace tarnwick::config
