// Watches the printer behind the current output: a network printer's real-time status before each
// job and, while idle, at most every 30 s; a system queue's state for display at most as often. The
// output decides what is watched, so a status check goes exactly where the print goes.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/stop.h"
#include "printer_status/printer_state.h"
#include "printer_status/status_cache.h"
#include "spooler/spooler.h"

namespace tarnwick::printer_status {

inline constexpr std::chrono::seconds kIdleStatusInterval{30};

class PrinterMonitor {
 public:
  using QueueQuery = std::function<Result<PrinterStatus>(std::string_view queue)>;

  // The real probe, the system's queue state and the steady clock unless tests pass their own.
  explicit PrinterMonitor(PrinterStatusCache::Probe probe = PrinterStatusCache::DefaultProbe,
                          QueueQuery query = nullptr,
                          PrinterStatusCache::SteadyClock now = std::chrono::steady_clock::now);

  // Before a job or a test print: a network printer is asked now, unless it stayed silent a
  // short while ago; a queue's state is reused for 30 s. Nothing for no target.
  std::optional<CheckedStatus> BeforeJob(const spooler::PrinterTarget& target, StopToken stop = {});
  // While idle: asks only when the last result is 30 s old or more.
  std::optional<CheckedStatus> WhileIdle(const spooler::PrinterTarget& target, StopToken stop = {});
  // The target's last result; nothing for no target or one never checked.
  std::optional<CheckedStatus> Last(const spooler::PrinterTarget& target) const;

 private:
  struct QueueEntry {
    CheckedStatus checked;
    std::chrono::steady_clock::time_point at;
  };
  std::optional<CheckedStatus> QueueStatus(const std::string& queue, std::chrono::seconds reuse);

  static constexpr std::size_t kMaxQueues = 16;

  PrinterStatusCache network_;
  QueueQuery query_;
  PrinterStatusCache::SteadyClock now_;
  mutable std::mutex mu_;  // guards queues_
  std::map<std::string, QueueEntry, std::less<>> queues_;
};

}  // namespace tarnwick::printer_status
