// The store's poll reply: decoding is total; each element of `jobs` comes out as exactly one
// job, sound jobs survive an encode and a second decode unchanged (so the agent never acts on a
// job it would itself write differently), refused ones carry their token and a bounded reason,
// and jobs without a token quote the store's text only in cut form.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/json.h"
#include "fuzz_check.h"
#include "poller/agent_job.h"
#include "record_equal.h"

using namespace tarnwick;

namespace {

// A cut text keeps kStoreExcerptBytes of the original plus the " ... [cut: N bytes]" marker.
constexpr std::size_t kMostQuoted = poller::kStoreExcerptBytes + 64;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::AsText(data, size);
  auto reply = poller::DecodePollReply(text);
  if (!reply) return 0;

  // As many jobs as the array has elements, whatever they hold.
  const auto parsed = json::Parse(text);
  FUZZ_CHECK(parsed.has_value());
  std::size_t elements = 0;
  if (parsed->is_object()) {
    for (const auto& [name, value] : parsed->items()) {
      if (value.is_array() && json::detail::KeyMatches("jobs", name)) elements = value.size();
    }
  }
  FUZZ_CHECK(reply->jobs.size() == elements);

  for (const poller::PolledJob& polled : reply->jobs) {
    switch (polled.kind) {
      case poller::PolledJob::Kind::Sound: {
        FUZZ_CHECK(!polled.job.job_token.empty());
        FUZZ_CHECK(polled.error.empty());
        const std::string encoded = json::Encode(polled.job);
        poller::AgentJob again;
        FUZZ_CHECK(json::Decode(encoded, again).has_value());
        FUZZ_CHECK(fuzz::SameValue(polled.job, again));
        FUZZ_CHECK(json::Encode(again) == encoded);
        break;
      }
      case poller::PolledJob::Kind::Invalid:
        FUZZ_CHECK(!polled.job.job_token.empty());
        FUZZ_CHECK(polled.error.starts_with("invalid job: "));
        FUZZ_CHECK(polled.error.size() <= kMostQuoted + 16);
        break;
      case poller::PolledJob::Kind::Unacknowledgeable:
        FUZZ_CHECK(polled.job.job_token.empty());
        FUZZ_CHECK(!polled.error.empty());
        FUZZ_CHECK(polled.excerpt.size() <= kMostQuoted);
        break;
    }
  }
  return 0;
}
