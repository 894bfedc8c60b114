// Pairing codes are pasted by users: anything may arrive, and what is accepted must be usable.
// An input starting with "@" is taken as the JSON payload itself and wrapped into a code here
// (variant and "TKPAIR:" prefix chosen by its second byte), so the fuzzer reaches the checks
// behind the Base64 layer; any other input is the code as pasted.
#include "config/pairing.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/base64.h"
#include "base/text.h"
#include "fuzz_check.h"

using namespace tarnwick;

namespace {

std::string WrapPayload(std::string_view rest) {
  const std::uint8_t how = fuzz::TakeByte(rest);
  const auto alphabet = (how & 1) ? base64::Alphabet::URLSafe : base64::Alphabet::Standard;
  const auto padding = (how & 2) ? base64::Padding::None : base64::Padding::Required;
  std::string code = (how & 4) ? "tkpair: " : "";
  code += base64::Encode(rest, alphabet, padding);
  return code;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input = fuzz::AsText(data, size);
  std::string code;
  if (input.starts_with('@')) {
    input.remove_prefix(1);
    code = WrapPayload(input);
    input = code;
  }
  const auto parsed = config::ParsePairingCode(input);
  if (!parsed) {
    FUZZ_CHECK(!parsed.error().message.empty());
    return 0;
  }
  const std::string_view url = parsed->url;
  FUZZ_CHECK(url.starts_with("http://") || url.starts_with("https://"));
  FUZZ_CHECK(!url.ends_with("/"));
  FUZZ_CHECK(!parsed->token.empty());
  FUZZ_CHECK(text::TrimSpace(parsed->token) == parsed->token);
  FUZZ_CHECK(text::TrimSpace(parsed->name) == parsed->name);
  return 0;
}
