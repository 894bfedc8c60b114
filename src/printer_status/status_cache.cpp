/*
 * Answers status checks from a small map of recent results and probes the printer when no kept
 * result is fresh enough. Check looks up, probes and stores in three steps, with the mutex held
 * for the first and last only, so two callers may probe the same address at once and the later one
 * to finish is kept.
 */
#include "printer_status/status_cache.h"

#include <algorithm>
#include <utility>

#include "base/stop.h"
#include "printer_status/status_probe.h"
#include "spooler/tcp.h"

namespace tarnwick::printer_status {
namespace {

bool IsSilent(PrinterState s) {
  return s == PrinterState::Unknown || s == PrinterState::Unreachable;
}

}  // namespace

PrinterStatus PrinterStatusCache::DefaultProbe(std::string_view host, std::int64_t port,
                                               StopToken stop) {
  return ProbePrinterStatus(host, port, kStatusDeadline, std::move(stop));
}

PrinterStatusCache::PrinterStatusCache(Probe probe, SteadyClock now,
                                       std::chrono::milliseconds silent_memory)
    : probe_(std::move(probe)), now_(std::move(now)), silent_memory_(silent_memory) {}

CheckedStatus PrinterStatusCache::Check(std::string_view host, std::int64_t port, StopToken stop,
                                        std::chrono::milliseconds reuse) {
  const std::string key = spooler::DialAddress(host, port);
  {
    std::lock_guard lock(mu_);
    const auto it = entries_.find(key);
    if (it != entries_.end()) {
      const auto age = now_() - it->second.at;
      const bool silent = IsSilent(it->second.checked.status.state);
      // With reuse at 0, only a silent result can be returned here: one 4 minutes old is reused
      // under a 5 minute memory, one exactly 5 minutes old is not.
      if ((silent && age < silent_memory_) || age < reuse) return it->second.checked;
    }
  }
  // Asked without the lock held: the probe may take its whole deadline.
  CheckedStatus result{probe_(host, port, stop), std::chrono::system_clock::now()};
  if (stop.stop_requested()) return result;
  std::lock_guard lock(mu_);
  // Replacing a known address never evicts; a 17th address removes the entry stored longest ago.
  if (!entries_.contains(key) && entries_.size() >= kMaxEntries) {
    entries_.erase(
        std::min_element(entries_.begin(), entries_.end(),
                         [](const auto& a, const auto& b) { return a.second.at < b.second.at; }));
  }
  // Stamped after the probe, so the time spent waiting does not count towards the age.
  entries_[key] = Entry{result, now_()};
  return result;
}

std::optional<CheckedStatus> PrinterStatusCache::Last(std::string_view host,
                                                      std::int64_t port) const {
  std::lock_guard lock(mu_);
  const auto it = entries_.find(spooler::DialAddress(host, port));
  if (it == entries_.end()) return std::nullopt;
  return it->second.checked;
}

}  // namespace tarnwick::printer_status
