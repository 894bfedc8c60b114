// The two exchanges with the store's agent endpoint: a poll that reports the agent online and
// fetches up to five jobs, and an acknowledgement per job. Neither retries nor logs; the caller
// decides what a failure means.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/stop.h"
#include "config/config.h"
#include "http/http.h"
#include "poller/agent_job.h"
#include "poller/message_codes.h"

namespace tarnwick::poller {

inline constexpr std::string_view kPollPath = "/wp-json/tarnwick-pro/v1/device/agent/poll";
inline constexpr std::string_view kAckPath = "/wp-json/tarnwick-pro/v1/device/agent/ack";
inline constexpr std::string_view kUserAgent = "Tarnwick-Local-Agent/1.0";
inline constexpr std::int64_t kMaxJobsPerPoll = 5;
// A reply beyond this is not read; the cut body then fails to decode.
inline constexpr std::size_t kPollBodyLimit = 4uz * 1024 * 1024;
// Only this much of a failed acknowledgement's body is quoted in the error.
inline constexpr std::size_t kAckErrorBodyLimit = 1024;

// The compact poll body, keys in alphabetical order: device_uid, max_jobs, status.
std::string PollBody(const config::Config& settings);
// The compact acknowledgement body, keys in alphabetical order: error, job_token, success.
std::string AckBody(std::string_view job_token, bool success, std::string_view error);

// Posts a poll. Errors: the request error unchanged, "poll request failed: %w",
// "poll HTTP %d: %s" (any status but 200), "invalid poll JSON: %w"; the body and the decoder's
// message are cut to kStoreExcerptBytes. Kinds: the transport's, Refused for 401 and 403, Parse
// for a reply that does not decode, Invalid for a store URL that does not parse.
//
// When the plain-http store moved its poll endpoint to https on the same host for good (301 or
// 308), `moved_store_url` (when given) gets the store URL to use from now on, also when the poll
// then fails (a 301 turns the poll into a GET, which the store refuses). `failure` (when given)
// gets what a failed poll is about: token_refused, store_not_found, store_error, not_a_store or
// store_unreachable, with the store's host (and the HTTP status).
Result<PollResponse> FetchJobs(http::Client& client, StopToken stop, const config::Config& settings,
                               std::string* moved_store_url = nullptr, Coded* failure = nullptr);

// Posts one acknowledgement; any 2xx status is success. Errors: the request or transport error
// unchanged, "ack HTTP %d: %s" with at most 1024 bytes of the body (Refused for 401 and 403). A
// 2xx reply returns at its status line.
Result<void> SendAck(http::Client& client, StopToken stop, const config::Config& settings,
                     std::string_view job_token, bool success, std::string_view error);

}  // namespace tarnwick::poller
