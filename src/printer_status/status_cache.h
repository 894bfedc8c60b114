// The last real-time status of each network printer, keyed by host:port. A printer that gave no
// valid answer, or could not be reached, is not asked again for a while, so the jobs after it do
// not each wait for the status deadline; the last result stays for the status record.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/stop.h"
#include "printer_status/printer_state.h"

namespace tarnwick::printer_status {

inline constexpr std::chrono::milliseconds kSilentPrinterMemory = std::chrono::minutes(5);

class PrinterStatusCache {
 public:
  using Probe =
      std::function<PrinterStatus(std::string_view host, std::int64_t port, StopToken stop)>;
  using SteadyClock = std::function<std::chrono::steady_clock::time_point()>;

  // The real probe with its 500 ms deadline.
  static PrinterStatus DefaultProbe(std::string_view host, std::int64_t port, StopToken stop);

  explicit PrinterStatusCache(Probe probe = DefaultProbe,
                              SteadyClock now = std::chrono::steady_clock::now,
                              std::chrono::milliseconds silent_memory = kSilentPrinterMemory);

  // The printer's status: the last result when it was Unknown or Unreachable less than the
  // silent memory ago, or when it is younger than `reuse`; else the printer is asked now. A
  // check ended by `stop` is returned but not kept.
  CheckedStatus Check(std::string_view host, std::int64_t port, StopToken stop = {},
                      std::chrono::milliseconds reuse = std::chrono::milliseconds(0));

  // The last kept result for host:port, or nothing.
  std::optional<CheckedStatus> Last(std::string_view host, std::int64_t port) const;

 private:
  struct Entry {
    CheckedStatus checked;
    std::chrono::steady_clock::time_point at;
  };

  // Printers are few; the oldest entry goes when a new address would pass this.
  static constexpr std::size_t kMaxEntries = 16;

  Probe probe_;
  SteadyClock now_;
  std::chrono::milliseconds silent_memory_;
  mutable std::mutex mu_;
  std::map<std::string, Entry, std::less<>> entries_;
};

}  // namespace tarnwick::printer_status
