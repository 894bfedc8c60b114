// tarnwick-store-sim as a child process for the fault and soak tests: started on a free loopback
// port with a jobs file, its acknowledgement log read back as JSON lines.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/json.h"
#include "harness.h"

namespace tarnwick::faults {

class Simulator {
 public:
  // Writes `jobs` (a JSON array) to a file in `dir` and starts the simulator with the agent
  // token, `-interval interval_sec` and `extra` options; waits until it listens.
  Simulator(const integration::TempDir& dir, const json::Value& jobs, int interval_sec,
            std::vector<std::string> extra = {});

  bool Started() const { return !url_.empty(); }
  const std::string& URL() const { return url_; }
  std::string Output() const { return process_ ? process_->Output() : std::string(); }
  // Every acknowledgement so far, in order of arrival.
  std::vector<json::Value> Acks() const;
  // GET /sim/state: poll and ack counters and each job's state; null when it does not answer.
  json::Value State() const;
  std::int64_t Polls() const { return State().value("polls", std::int64_t{-1}); }
  // The pairing code it printed at start ("TKPAIR:..."), or empty.
  std::string PairingCode() const;

 private:
  const integration::TempDir& dir_;
  std::unique_ptr<integration::Process> process_;
  std::string url_;
};

// A raw job whose payload names it, so a printed job can be told from every other: "JOB <token>\n".
json::Value RawJob(const std::string& token);
std::string RawJobPayload(const std::string& token);

}  // namespace tarnwick::faults
