#include "poller/agent_job.h"

#include <fmt/format.h>

#include <functional>

#include "base/text.h"

namespace tarnwick::poller {
namespace {

// The reply without its jobs, which are taken from the parsed tree one by one.
struct Envelope {
  std::int64_t printer_id = 0;
  std::string printer_name;
  std::int64_t polling_interval_sec = 0;
  std::string server_time_utc;
};
inline constexpr auto JsonFields(std::type_identity<Envelope>) {
  using json::Member;
  return std::tuple{Member("printer_id", &Envelope::printer_id),
                    Member("printer_name", &Envelope::printer_name),
                    Member("polling_interval_sec", &Envelope::polling_interval_sec),
                    Member("server_time_utc", &Envelope::server_time_utc)};
}

struct TokenProbe {
  std::string job_token;
};
inline constexpr auto JsonFields(std::type_identity<TokenProbe>) {
  return std::tuple{json::Member("job_token", &TokenProbe::job_token)};
}

struct OrderProbe {
  std::string order_number;
};
inline constexpr auto JsonFields(std::type_identity<OrderProbe>) {
  return std::tuple{json::Member("order_number", &OrderProbe::order_number)};
}

// The member a record field of this key would take: the last non-null one whose name matches,
// as the decoder assigns them in order.
const json::Value* MemberFor(const json::Value& object, std::string_view key) {
  const json::Value* found = nullptr;
  for (const auto& [name, value] : object.items()) {
    if (!value.is_null() && json::detail::KeyMatches(key, name)) found = &value;
  }
  return found;
}

// Copies plus operations of the job's print document, counted in the parsed tree.
std::size_t DocumentItems(const json::Value& job) {
  const json::Value* ir = MemberFor(job, "print_ir");
  if (ir == nullptr || !ir->is_object()) return 0;
  const json::Value* copies = MemberFor(*ir, "copies");
  if (copies == nullptr || !copies->is_array()) return 0;
  std::size_t items = copies->size();
  for (const json::Value& copy : *copies) {
    if (!copy.is_object()) continue;
    if (const json::Value* ops = MemberFor(copy, "ops"); ops != nullptr && ops->is_array())
      items += ops->size();
  }
  return items;
}

PolledJob Unacknowledgeable(const json::Value& element, std::string reason) {
  const std::string text = json::Dump(element);
  PolledJob out;
  out.kind = PolledJob::Kind::Unacknowledgeable;
  out.error = std::move(reason);
  out.excerpt = text::Shown(text, kStoreExcerptBytes);
  out.fingerprint = std::hash<std::string_view>{}(text);
  if (element.is_object()) {
    OrderProbe order;
    if (json::FromValue(element, order)) out.job.order_number = std::move(order.order_number);
  }
  return out;
}

std::string_view NoTokenReason(const json::Value& element) {
  return MemberFor(element, "job_token") ? "job_token is empty" : "job_token is missing";
}

// A sound job is decoded once, its token read from the record; only a job that fails to decode
// is probed for its token, to tell a refusable job from one that cannot be acknowledged.
PolledJob DecodeJob(const json::Value& element) {
  if (!element.is_object()) return Unacknowledgeable(element, "not an object");
  PolledJob out;
  Result<void> decoded;
  if (const std::size_t items = DocumentItems(element); items > kMaxDocumentItems) {
    decoded = Fail(ErrorKind::TooLarge,
                   fmt::format("document too large: {} copies and operations (at most {})", items,
                               kMaxDocumentItems));
  } else {
    decoded = json::FromValue(element, out.job);
  }
  if (decoded) {
    if (out.job.job_token.empty()) {
      return Unacknowledgeable(element, std::string(NoTokenReason(element)));
    }
    return out;
  }
  TokenProbe token;
  if (!json::FromValue(element, token)) return Unacknowledgeable(element, "job_token is not text");
  if (token.job_token.empty())
    return Unacknowledgeable(element, std::string(NoTokenReason(element)));
  out.kind = PolledJob::Kind::Invalid;
  out.error = "invalid job: " + text::Shown(decoded.error().message, kStoreExcerptBytes);
  out.job = AgentJob{};
  out.job.job_token = std::move(token.job_token);
  OrderProbe order;
  if (json::FromValue(element, order)) out.job.order_number = std::move(order.order_number);
  return out;
}

}  // namespace

Result<PollResponse> DecodePollReply(std::string_view body) {
  auto parsed = json::Parse(body);
  if (!parsed) return std::unexpected(parsed.error());
  Envelope head;
  // `jobs` is no member of the envelope, so the decoder skips it without a copy.
  if (auto decoded = json::FromValue(*parsed, head); !decoded) {
    return std::unexpected(decoded.error());
  }
  PollResponse reply{.printer_id = head.printer_id,
                     .printer_name = std::move(head.printer_name),
                     .polling_interval_sec = head.polling_interval_sec,
                     .jobs = {},
                     .server_time_utc = std::move(head.server_time_utc)};
  if (parsed->is_null()) return reply;
  const json::Value* jobs = MemberFor(*parsed, "jobs");
  if (jobs == nullptr) return reply;
  if (!jobs->is_array()) return std::unexpected(json::detail::WrongType("jobs", "array", *jobs));
  reply.jobs.reserve(jobs->size());
  for (const json::Value& element : *jobs) reply.jobs.push_back(DecodeJob(element));
  return reply;
}

}  // namespace tarnwick::poller
