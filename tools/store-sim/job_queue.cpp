/*
 * Turns a jobs file into a queue that is polled and acknowledged. ParseJobs checks the text, the
 * constructor pairs every record with its token, Deliver hands out copies in file order, and
 * Acknowledge moves a pending job to its final state. Delivering never completes a job, so polls
 * repeat it until an acknowledgement gets through. Polls and acknowledgements share the jobs,
 * counters and random generator, which mu_ guards.
 */
#include "store-sim/job_queue.h"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>

namespace tarnwick::storesim {

std::string_view StateName(JobState s) {
  switch (s) {
    case JobState::Pending:
      return "pending";
    case JobState::Printed:
      return "printed";
    case JobState::Failed:
      return "failed";
  }
  // Reached only by a value outside the enumerators.
  return "pending";
}

std::string UsableToken(const json::Value& record) {
  if (!record.is_object()) return "";
  const auto token = record.find("job_token");
  if (token == record.end() || !token->is_string()) return "";
  return token->get<std::string>();
}

// Stops at the first bad record and returns no partial list. Messages count records from 1, so
// index 0 is reported as job 1.
Result<std::vector<json::Value>> ParseJobs(std::string_view text, bool allow_malformed) {
  auto parsed = json::Parse(text);
  if (!parsed) return Wrap("jobs file is not JSON: ", parsed.error());
  if (!parsed->is_array())
    return Fail(ErrorKind::Parse, "jobs file must hold a JSON array of job records");
  std::vector<json::Value> jobs;
  std::set<std::string, std::less<>> seen;
  for (std::size_t i = 0; i < parsed->size(); ++i) {
    const json::Value& job = (*parsed)[i];
    const std::string token = UsableToken(job);
    if (token.empty() && !allow_malformed)
      return Fail(ErrorKind::Parse, fmt::format("job {} has no job_token string", i + 1));
    // Empty tokens are never put in the set, so several malformed records can pass together when
    // they are allowed.
    if (!token.empty() && !seen.insert(token).second)
      return Fail(ErrorKind::Invalid, fmt::format("job {} repeats job_token \"{}\"", i + 1, token));
    jobs.push_back(job);
  }
  return jobs;
}

JobQueue::JobQueue(std::vector<json::Value> jobs, QueueSettings settings)
    : settings_(settings), rng_(settings.seed) {
  for (auto& record : jobs) {
    Job job;
    // The token is read before the record is moved away on the next line.
    job.token = UsableToken(record);
    job.record = std::move(record);
    jobs_.push_back(std::move(job));
  }
}

bool JobQueue::TakePollFailure() {
  std::lock_guard lock(mu_);
  if (settings_.fail_polls <= 0) return false;
  --settings_.fail_polls;
  return true;
}

void JobQueue::NotePoll(std::string_view device_uid) {
  std::lock_guard lock(mu_);
  ++polls_;
  last_device_uid_ = std::string(device_uid);
}

std::size_t JobQueue::PollCount() const {
  std::lock_guard lock(mu_);
  return polls_;
}

// A limit of zero or less gives an empty array, because the size check comes before the first job
// is added.
json::Value JobQueue::Deliver(std::int64_t max_jobs) {
  std::lock_guard lock(mu_);
  json::Value out = json::Value::array();
  for (Job& job : jobs_) {
    if (static_cast<std::int64_t>(out.size()) >= max_jobs) break;
    const bool again = (job.state == JobState::Failed && settings_.redeliver != Redeliver::None) ||
                       (job.state == JobState::Printed && settings_.redeliver == Redeliver::All);
    if (job.state != JobState::Pending && !again) continue;
    ++job.deliveries;
    out.push_back(job.record);
  }
  return out;
}

// The caller must hold mu_, since each draw advances rng_. With both rates at zero nothing is
// drawn.
JobQueue::AckFault JobQueue::DrawAckFault() {
  if (settings_.ack_fail_rate <= 0 && settings_.ack_cut_rate <= 0) return AckFault::None;
  // 53 random bits as a fraction in [0, 1): the same sequence for a seed on every platform.
  const double draw = static_cast<double>(rng_() >> 11) * 0x1.0p-53;
  // The two rates share one number line. With rates 0.2 and 0.1, a draw of 0.15 fails, 0.25 is cut
  // and 0.35 passes.
  if (draw < settings_.ack_fail_rate) return AckFault::Fail;
  if (draw < settings_.ack_fail_rate + settings_.ack_cut_rate) return AckFault::Cut;
  return AckFault::None;
}

int JobQueue::Acknowledge(std::string_view job_token, bool success, std::string_view error,
                          std::string time, bool* cut) {
  std::lock_guard lock(mu_);
  int status = 200;
  auto job = std::find_if(jobs_.begin(), jobs_.end(),
                          [&](const Job& j) { return !j.token.empty() && j.token == job_token; });
  // Drawn before the token is known to match, so unknown tokens also use up a number of the seeded
  // sequence.
  AckFault fault = DrawAckFault();
  // Without a way to cut the reply the caller gets a plain failure.
  if (fault == AckFault::Cut && cut == nullptr) fault = AckFault::Fail;
  if (cut != nullptr) *cut = fault == AckFault::Cut;
  // A fault outranks the lookup: an unknown token then gets 500 instead of 404, and a known job is
  // left untouched.
  if (fault != AckFault::None) {
    status = 500;
  } else if (job == jobs_.end()) {
    status = 404;
  } else if (job->state == JobState::Pending) {
    job->state = success ? JobState::Printed : JobState::Failed;
    job->error = success ? "" : std::string(error);
  }
  AckRecord rec{std::string(job_token), success, std::string(error),
                std::move(time),        status,  fault == AckFault::Cut};
  if (settings_.ack_log_fd >= 0) {
    // Written while mu_ is held, so lines of concurrent acknowledgements cannot mix. A write may
    // take only part of the line; the loop sends the rest.
    std::string line = json::Encode(rec) + "\n";
    std::string_view rest = line;
    while (!rest.empty()) {
      const ssize_t n = ::write(settings_.ack_log_fd, rest.data(), rest.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;  // a full disk loses the log line, not the acknowledgement
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  // Moved only now, after the log line has been encoded from it. Failed and unknown
  // acknowledgements are kept too.
  acks_.push_back(std::move(rec));
  return status;
}

json::Value JobQueue::Acks() const {
  std::lock_guard lock(mu_);
  json::Value out = json::Value::array();
  for (const AckRecord& a : acks_) out.push_back(json::ToValue(a));
  return out;
}

// One lock covers the whole snapshot, so the pending count agrees with the listed states. Jobs
// without a token count as pending for good.
json::Value JobQueue::State() const {
  std::lock_guard lock(mu_);
  json::Value jobs = json::Value::array();
  std::int64_t pending = 0;
  for (const Job& j : jobs_) {
    if (j.state == JobState::Pending) ++pending;
    json::Value item = json::Value::object();
    item["job_token"] = j.token;
    if (j.token.empty()) item["malformed"] = true;
    item["state"] = std::string(StateName(j.state));
    item["deliveries"] = j.deliveries;
    if (!j.error.empty()) item["error"] = j.error;
    jobs.push_back(std::move(item));
  }
  json::Value out = json::Value::object();
  out["polls"] = polls_;
  out["acks"] = acks_.size();
  out["pending"] = pending;
  out["last_device_uid"] = last_device_uid_;
  out["jobs"] = std::move(jobs);
  return out;
}

}  // namespace tarnwick::storesim
