/*
 * Routes a status request by the kind of target. Network printers go to the status cache, which
 * keeps its own results; system queues go through QueueStatus, which keeps up to 16 results under
 * `mu_`. BeforeJob and WhileIdle may ask the printer or scheduler, while Last only reads what is
 * stored. All three return nothing for a target of kind None.
 */
#include "printer_status/printer_monitor.h"

#include <algorithm>
#include <utility>

#include "base/stop.h"
#include "printer_status/queue_status.h"

namespace tarnwick::printer_status {

// An empty `query` selects the system's queue state. The clock is copied into `network_` before
// being moved into `now_`, which relies on `network_` being declared first.
PrinterMonitor::PrinterMonitor(PrinterStatusCache::Probe probe, QueueQuery query,
                               PrinterStatusCache::SteadyClock now)
    : network_(std::move(probe), now),
      query_(query ? std::move(query)
                   : [](std::string_view queue) { return QueryQueueStatus(queue); }),
      now_(std::move(now)) {}

std::optional<CheckedStatus> PrinterMonitor::BeforeJob(const spooler::PrinterTarget& target,
                                                       StopToken stop) {
  switch (target.kind) {
    case spooler::PrinterTarget::Kind::NetworkPrinter:
      // No reuse interval is passed, unlike in WhileIdle, so a job does not rely on an idle result
      // up to 30 s old.
      return network_.Check(target.host, target.port, std::move(stop));
    case spooler::PrinterTarget::Kind::Queue:
      return QueueStatus(target.queue, kIdleStatusInterval);
    case spooler::PrinterTarget::Kind::None:
      break;
  }
  return std::nullopt;
}

std::optional<CheckedStatus> PrinterMonitor::WhileIdle(const spooler::PrinterTarget& target,
                                                       StopToken stop) {
  switch (target.kind) {
    case spooler::PrinterTarget::Kind::NetworkPrinter:
      return network_.Check(target.host, target.port, std::move(stop), kIdleStatusInterval);
    case spooler::PrinterTarget::Kind::Queue:
      return QueueStatus(target.queue, kIdleStatusInterval);
    case spooler::PrinterTarget::Kind::None:
      break;
  }
  return std::nullopt;
}

std::optional<CheckedStatus> PrinterMonitor::Last(const spooler::PrinterTarget& target) const {
  switch (target.kind) {
    case spooler::PrinterTarget::Kind::NetworkPrinter:
      return network_.Last(target.host, target.port);
    // The braces are needed: a later case label may not jump past the initialised `lock` and `it`.
    case spooler::PrinterTarget::Kind::Queue: {
      std::lock_guard lock(mu_);
      const auto it = queues_.find(target.queue);
      if (it == queues_.end()) return std::nullopt;
      return it->second.checked;
    }
    case spooler::PrinterTarget::Kind::None:
      break;
  }
  return std::nullopt;
}

std::optional<CheckedStatus> PrinterMonitor::QueueStatus(const std::string& queue,
                                                         std::chrono::seconds reuse) {
  {
    std::lock_guard lock(mu_);
    const auto it = queues_.find(queue);
    // Strictly less: with a 30 s limit, a result 29 s old is reused and one exactly 30 s old is
    // asked for again.
    if (it != queues_.end() && now_() - it->second.at < reuse) return it->second.checked;
  }
  // Asked without the lock held: the scheduler may take its time.
  auto status = query_(queue);
  // A failed query becomes an Unknown status carrying the error text. It is stored like any other,
  // so a failing scheduler is not asked again at every call.
  CheckedStatus checked{
      status ? *status : PrinterStatus{PrinterState::Unknown, status.error().message},
      std::chrono::system_clock::now()};
  std::lock_guard lock(mu_);
  // The lock was released meanwhile, so the map is searched afresh. Only a new name can push
  // another out: with 16 queues stored, a 17th replaces the one with the oldest `at`, while a
  // known queue is just overwritten.
  if (!queues_.contains(queue) && queues_.size() >= kMaxQueues) {
    queues_.erase(
        std::min_element(queues_.begin(), queues_.end(),
                         [](const auto& a, const auto& b) { return a.second.at < b.second.at; }));
  }
  // The age counts from the end of the query, on the injected clock; the wall-clock time in
  // `checked` plays no part in reuse.
  queues_[queue] = QueueEntry{checked, now_()};
  return checked;
}

}  // namespace tarnwick::printer_status
