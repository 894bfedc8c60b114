#include "poller/protocol.h"

#include <fmt/format.h>

#include "base/json.h"
#include "base/stop.h"
#include "base/text.h"

namespace tarnwick::poller {
namespace {

// Field tables declared in alphabetical key order, so the encoder writes them that way.
struct PollRequest {
  std::string device_uid;
  // PollBody fills in only device_uid, so this default and the status below go out with every
  // poll.
  std::int64_t max_jobs = kMaxJobsPerPoll;
  std::string status = "online";
};
inline constexpr auto JsonFields(std::type_identity<PollRequest>) {
  using json::Member;
  return std::tuple{Member("device_uid", &PollRequest::device_uid),
                    Member("max_jobs", &PollRequest::max_jobs),
                    Member("status", &PollRequest::status)};
}

struct AckRequest {
  std::string error;
  std::string job_token;
  bool success = false;
};
inline constexpr auto JsonFields(std::type_identity<AckRequest>) {
  using json::Member;
  return std::tuple{Member("error", &AckRequest::error),
                    Member("job_token", &AckRequest::job_token),
                    Member("success", &AckRequest::success)};
}

// A store that turns the token away answers 401 or 403; any other status is just a failed call.
ErrorKind StatusKind(int status) {
  return status == 401 || status == 403 ? ErrorKind::Refused : ErrorKind::Other;
}

// A reply body as an error quotes it: without surrounding blanks, cut, its controls escaped. Only
// the start of a long body is trimmed: walking megabytes for trailing blanks would change no more
// than the count.
std::string QuotedBody(std::string_view body) {
  constexpr std::size_t kTrimWhole = 64uz * 1024;
  if (body.size() <= kTrimWhole) return text::Shown(text::TrimSpace(body), kStoreExcerptBytes);
  const std::string_view head = text::TrimSpace(body.substr(0, kTrimWhole / 2));
  const std::size_t start = head.empty() ? kTrimWhole / 2 : head.data() - body.data();
  return text::Shown(body.substr(start), kStoreExcerptBytes);
}

// The path is appended to store_url as it is, with no separator added. The caller picks
// body_limit, since a poll reply carries jobs while an acknowledgement's body only serves its
// error text.
http::Request StoreRequest(const config::Config& settings, std::string_view path, std::string body,
                           std::size_t body_limit) {
  http::Request request;
  request.method = "POST";
  request.url = settings.store_url + std::string(path);
  request.headers = {{"Authorization", "Bearer " + settings.auth_token},
                     {"Content-Type", "application/json"}};
  request.body = std::move(body);
  request.body_limit = body_limit;
  return request;
}

// What a failed poll is about, with the store's host and, for an answer, its HTTP status.
void SayWhy(Coded* failure, const config::Config& settings, std::string_view code, int status = 0) {
  if (!failure) return;
  failure->code = std::string(code);
  failure->params = json::Value::object();
  failure->params["host"] = text::Shown(StoreHost(settings.store_url));
  if (status != 0) failure->params["http_status"] = std::to_string(status);
}

std::string_view StatusCode(int status) {
  if (status == 401 || status == 403) return code::kTokenRefused;
  if (status == 404) return code::kStoreNotFound;
  if (status >= 500) return code::kStoreError;
  return code::kNotAStore;
}

}  // namespace

std::string PollBody(const config::Config& settings) {
  PollRequest request;
  request.device_uid = settings.device_uid;
  return json::Encode(request);
}

std::string AckBody(std::string_view job_token, bool success, std::string_view error) {
  return json::Encode(AckRequest{
      .error = std::string(error), .job_token = std::string(job_token), .success = success});
}

Result<PollResponse> FetchJobs(http::Client& client, StopToken stop, const config::Config& settings,
                               std::string* moved_store_url, Coded* failure) {
  http::Request request = StoreRequest(settings, kPollPath, PollBody(settings), kPollBodyLimit);
  if (auto ok = http::CheckURL(request.url); !ok) {
    SayWhy(failure, settings, code::kStoreUnreachable);
    return std::unexpected(ok.error());
  }
  request.headers.emplace_back("User-Agent", kUserAgent);

  auto response = client.Do(stop, request);
  if (!response) {
    SayWhy(failure, settings, code::kStoreUnreachable);
    return Wrap("poll request failed: ", response.error());
  }
  // The store URL is what comes before the endpoint path; a move elsewhere on the host is left.
  if (moved_store_url && response->upgraded_to.ends_with(kPollPath)) {
    *moved_store_url =
        response->upgraded_to.substr(0, response->upgraded_to.size() - kPollPath.size());
  }
  if (response->status != 200) {
    SayWhy(failure, settings, StatusCode(response->status), response->status);
    return Fail(StatusKind(response->status),
                fmt::format("poll HTTP {}: {}", response->status, QuotedBody(response->body)));
  }
  auto reply = DecodePollReply(response->body);
  if (!reply) {
    SayWhy(failure, settings, code::kNotAStore);
    return Fail(ErrorKind::Parse,
                "invalid poll JSON: " + text::Shown(reply.error().message, kStoreExcerptBytes));
  }
  return reply;
}

Result<void> SendAck(http::Client& client, StopToken stop, const config::Config& settings,
                     std::string_view job_token, bool success, std::string_view error) {
  http::Request request =
      StoreRequest(settings, kAckPath, AckBody(job_token, success, error), kAckErrorBodyLimit);
  request.skip_body_on_success = true;  // only the status counts
  if (auto ok = http::CheckURL(request.url); !ok) return ok;

  auto response = client.Do(stop, request);
  if (!response) return std::unexpected(response.error());
  if (response->status >= 200 && response->status <= 299) return {};
  std::string_view body = response->body;
  if (body.size() > kAckErrorBodyLimit) body = body.substr(0, kAckErrorBodyLimit);
  return Fail(StatusKind(response->status),
              fmt::format("ack HTTP {}: {}", response->status,
                          text::EscapeControls(text::TrimSpace(body))));
}

}  // namespace tarnwick::poller
