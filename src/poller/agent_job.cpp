#include "poller/agent_job.h"

#include <fmt/format.h>

#include <functional>

#include "base/text.h"

namespace tarnwick::poller {
namespace {

// The reply without its jobs, which are taken from the parsed tree one by one.
struct envelope {
  std::int64_t PrinterID = 0;
  std::string PrinterName;
  std::int64_t PollingIntervalSec = 0;
  std::string ServerTimeUTC;
};
inline constexpr auto jsonFields(std::type_identity<envelope>) {
  using json::field;
  return std::tuple{field("printer_id", &envelope::PrinterID),
                    field("printer_name", &envelope::PrinterName),
                    field("polling_interval_sec", &envelope::PollingIntervalSec),
                    field("server_time_utc", &envelope::ServerTimeUTC)};
}

struct tokenProbe {
  std::string JobToken;
};
inline constexpr auto jsonFields(std::type_identity<tokenProbe>) {
  return std::tuple{json::field("job_token", &tokenProbe::JobToken)};
}

struct orderProbe {
  std::string OrderNumber;
};
inline constexpr auto jsonFields(std::type_identity<orderProbe>) {
  return std::tuple{json::field("order_number", &orderProbe::OrderNumber)};
}

// The member a record field of this key would take: the last non-null one whose name matches,
// as the decoder assigns them in order.
const json::Value* memberFor(const json::Value& object, std::string_view key) {
  const json::Value* found = nullptr;
  for (const auto& [name, value] : object.items()) {
    if (!value.is_null() && json::detail::KeyMatches(key, name)) found = &value;
  }
  return found;
}

// Copies plus operations of the job's print document, counted in the parsed tree.
std::size_t documentItems(const json::Value& job) {
  const json::Value* ir = memberFor(job, "print_ir");
  if (ir == nullptr || !ir->is_object()) return 0;
  const json::Value* copies = memberFor(*ir, "copies");
  if (copies == nullptr || !copies->is_array()) return 0;
  std::size_t items = copies->size();
  for (const json::Value& copy : *copies) {
    if (!copy.is_object()) continue;
    if (const json::Value* ops = memberFor(copy, "ops"); ops != nullptr && ops->is_array())
      items += ops->size();
  }
  return items;
}

PolledJob unacknowledgeable(const json::Value& element, std::string reason) {
  const std::string text = json::Dump(element);
  PolledJob out;
  out.kind = PolledJob::Kind::Unacknowledgeable;
  out.error = std::move(reason);
  out.excerpt = text::Cut(text, kStoreExcerptBytes);
  out.fingerprint = std::hash<std::string_view>{}(text);
  if (element.is_object()) {
    orderProbe order;
    if (json::FromValue(element, order)) out.job.OrderNumber = std::move(order.OrderNumber);
  }
  return out;
}

PolledJob decodeJob(const json::Value& element) {
  if (!element.is_object()) return unacknowledgeable(element, "not an object");
  tokenProbe token;
  if (!json::FromValue(element, token)) return unacknowledgeable(element, "job_token is not text");
  if (token.JobToken.empty()) {
    return unacknowledgeable(
        element, memberFor(element, "job_token") ? "job_token is empty" : "job_token is missing");
  }
  PolledJob out;
  Result<void> decoded;
  if (const std::size_t items = documentItems(element); items > kMaxDocumentItems) {
    decoded = Fail(fmt::format("document too large: {} copies and operations (at most {})", items,
                               kMaxDocumentItems));
  } else {
    decoded = json::FromValue(element, out.job);
  }
  if (!decoded) {
    out.kind = PolledJob::Kind::Invalid;
    out.error = "invalid job: " + text::Cut(decoded.error().message, kStoreExcerptBytes);
    out.job = AgentJob{};
    out.job.JobToken = std::move(token.JobToken);
    orderProbe order;
    if (json::FromValue(element, order)) out.job.OrderNumber = std::move(order.OrderNumber);
  }
  return out;
}

}  // namespace

Result<PollResponse> DecodePollReply(std::string_view body) {
  auto parsed = json::Parse(body);
  if (!parsed) return std::unexpected(parsed.error());
  envelope head;
  // `jobs` is no member of the envelope, so the decoder skips it without a copy.
  if (auto decoded = json::FromValue(*parsed, head); !decoded) {
    return std::unexpected(decoded.error());
  }
  PollResponse reply{.PrinterID = head.PrinterID,
                     .PrinterName = std::move(head.PrinterName),
                     .PollingIntervalSec = head.PollingIntervalSec,
                     .Jobs = {},
                     .ServerTimeUTC = std::move(head.ServerTimeUTC)};
  if (parsed->is_null()) return reply;
  const json::Value* jobs = memberFor(*parsed, "jobs");
  if (jobs == nullptr) return reply;
  if (!jobs->is_array()) return std::unexpected(json::detail::WrongType("jobs", "array", *jobs));
  reply.Jobs.reserve(jobs->size());
  for (const json::Value& element : *jobs) reply.Jobs.push_back(decodeJob(element));
  return reply;
}

}  // namespace tarnwick::poller
