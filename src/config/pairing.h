// Pairing codes: the one line the store's plugin shows for a printer record, carrying the store
// URL and the printer's bearer token. Form: optional "TKPAIR:" (any case), then Base64 of a JSON
// object in any of the four common variants.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "base/error.h"
#include "base/json.h"

namespace tarnwick::config {

struct PairingPayload {
  std::int64_t version = 0;
  std::string url;
  std::string token;
  std::string name;

  bool operator==(const PairingPayload&) const = default;
};

inline constexpr auto JsonFields(std::type_identity<PairingPayload>) {
  using json::Member;
  return std::tuple{Member("v", &PairingPayload::version), Member("url", &PairingPayload::url),
                    Member("token", &PairingPayload::token),
                    Member("name", &PairingPayload::name, json::Omit::WhenZero)};
}

// Reads a pairing code. On success the URL is trimmed without trailing "/", and the token and
// name are trimmed; the URL starts with http:// or https:// and the token is not empty.
Result<PairingPayload> ParsePairingCode(std::string_view code);

// Base64 in the first variant that decodes: standard padded, standard raw, URL-safe padded,
// URL-safe raw. Line breaks are skipped; when all fail, the last variant's error is returned.
Result<std::string> DecodeBase64Flexible(std::string_view text);

}  // namespace tarnwick::config
