// The store's poll reply: whatever decodes must survive an encode and a second decode unchanged,
// so the agent never acts on a reply it would itself write differently.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/json.h"
#include "fuzz_check.h"
#include "poller/agent_job.h"
#include "record_equal.h"

using namespace tarnwick;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  poller::PollResponse first;
  if (!json::Decode(fuzz::asText(data, size), first)) return 0;

  const std::string encoded = json::Encode(first);
  poller::PollResponse second;
  const auto again = json::Decode(encoded, second);
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(fuzz::sameValue(first, second));
  FUZZ_CHECK(json::Encode(second) == encoded);
  return 0;
}
