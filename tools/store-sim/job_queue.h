// The simulated store's queue: the job records from the jobs file, kept as JSON values and
// identified by their job_token, and every acknowledgement received. A job stays pending and is
// handed out again on every poll until an acknowledgement completes it: success marks it
// printed, failure marks it failed; neither is handed out again (a store does not retry a job
// its printer reported as failed). Thread-safe.
#pragma once

#include <cstdint>
#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"

namespace tarnwick::storesim {

enum class JobState { Pending, Printed, Failed };
std::string_view StateName(JobState s);

// One acknowledgement as received, with the HTTP status the simulator answered.
struct AckRecord {
  std::string job_token;
  bool success = false;
  std::string error;
  std::string time;  // UTC, "2026-12-20T06:40:21.123Z"
  int http_status = 0;
  bool cut = false;  // the reply was cut off half-way (-ack-cut-rate)
};

inline constexpr auto JsonFields(std::type_identity<AckRecord>) {
  using json::Member;
  return std::tuple{Member("job_token", &AckRecord::job_token),
                    Member("success", &AckRecord::success),
                    Member("error", &AckRecord::error),
                    Member("time", &AckRecord::time),
                    Member("http_status", &AckRecord::http_status),
                    Member("cut", &AckRecord::cut, json::Omit::WhenZero)};
}

// Which completed jobs are handed out again, as a store that retries (or ignores) reports would.
enum class Redeliver { None, Failed, All };

struct QueueSettings {
  std::int64_t fail_polls = 0;
  Redeliver redeliver = Redeliver::None;
  double ack_fail_rate = 0;
  double ack_cut_rate = 0;  // drawn after ack_fail_rate from the same number
  std::uint64_t seed = 1;
  int ack_log_fd = -1;  // not owned; < 0 for none
};

// Reads a jobs file's text: a JSON array of objects, each with a unique, non-empty job_token.
// With `allow_malformed` any element is taken; those without a usable job_token can never be
// acknowledged and are handed out on every poll.
Result<std::vector<json::Value>> ParseJobs(std::string_view text, bool allow_malformed = false);

// The job_token of a record, or empty when it has none usable (no object, not a string, empty).
std::string UsableToken(const json::Value& record);

class JobQueue {
 public:
  // `jobs` as ParseJobs returns them.
  JobQueue(std::vector<json::Value> jobs, QueueSettings settings);

  // True (and one fewer left) while injected poll failures remain.
  bool TakePollFailure();
  // The first `max_jobs` pending jobs in file order (with the completed ones `redeliver` names);
  // each counts one more delivery.
  json::Value Deliver(std::int64_t max_jobs);
  // Records an acknowledgement and returns the HTTP status to answer: 200, 404 for a job token
  // the queue does not know, or 500 when the acknowledgement is chosen to fail (the job then
  // stays pending). Acknowledging a completed job again answers 200 and changes nothing. With
  // `cut` given, an acknowledgement chosen to be cut also answers 500 (the job stays pending)
  // and sets *cut, so the server breaks the reply off half-way.
  int Acknowledge(std::string_view job_token, bool success, std::string_view error,
                  std::string time, bool* cut = nullptr);

  json::Value Acks() const;   // every AckRecord so far, in order
  json::Value State() const;  // counters and each job's token, state and deliveries
  std::size_t PollCount() const;

  void NotePoll(std::string_view device_uid);

 private:
  struct Job {
    std::string token;
    json::Value record;
    JobState state = JobState::Pending;
    std::int64_t deliveries = 0;
    std::string error;
  };

  enum class AckFault { None, Fail, Cut };
  AckFault DrawAckFault();  // deterministic for a seed

  mutable std::mutex mu_;
  std::vector<Job> jobs_;
  std::vector<AckRecord> acks_;
  QueueSettings settings_;
  std::mt19937_64 rng_;
  std::size_t polls_ = 0;
  std::string last_device_uid_;
};

}  // namespace tarnwick::storesim
