/*
 * Works out which device or queue an output prints to and reports its status before jobs and
 * between them. StatusTargetOf yields the target; the monitor then sends network printers to the
 * probe-backed cache and system queues to its own map, which mu_ guards. Queue answers carry two
 * clocks: a steady time to judge their age and a system time for when they were checked.
 */
#include "spooler/printer_monitor.h"

#include <algorithm>
#include <utility>

#include "base/stop.h"
#include "spooler/cups.h"
#include "spooler/queue_status.h"
#include "spooler/tcp.h"

namespace tarnwick::spooler {

StatusTarget StatusTargetOf(const Spooler& output, const config::Config& settings) {
  StatusTarget t;
  if (const auto* tcp = dynamic_cast<const TCPSpooler*>(&output)) {
    t.kind = StatusTarget::Kind::NetworkPrinter;
    t.host = tcp->Host();
    t.port = tcp->Port();
  } else if (dynamic_cast<const QueueRawSpooler*>(&output) ||
             dynamic_cast<const QueueDocumentSpooler*>(&output)) {
    // The queue name comes from the settings, not from the output; with an empty name the target
    // stays None and is not checked.
    if (!settings.windows_printer_name.empty()) {
      t.kind = StatusTarget::Kind::Queue;
      t.queue = settings.windows_printer_name;
    }
  }
  return t;
}

// network_ gets a copy of `now` because now_ still needs it. An empty `query` falls back to
// QueryQueueStatus.
PrinterMonitor::PrinterMonitor(PrinterStatusCache::Probe probe, QueueQuery query,
                               PrinterStatusCache::SteadyClock now)
    : network_(std::move(probe), now),
      query_(query ? std::move(query)
                   : [](std::string_view queue) { return QueryQueueStatus(queue); }),
      now_(std::move(now)) {}

// No reuse interval is passed for a network printer, while a queue's answer may be reused just as
// when idle.
std::optional<CheckedStatus> PrinterMonitor::BeforeJob(const StatusTarget& target, StopToken stop) {
  switch (target.kind) {
    case StatusTarget::Kind::NetworkPrinter:
      return network_.Check(target.host, target.port, std::move(stop));
    case StatusTarget::Kind::Queue:
      return QueueStatus(target.queue, kIdleStatusInterval);
    case StatusTarget::Kind::None:
      break;
  }
  return std::nullopt;
}

std::optional<CheckedStatus> PrinterMonitor::WhileIdle(const StatusTarget& target, StopToken stop) {
  switch (target.kind) {
    case StatusTarget::Kind::NetworkPrinter:
      return network_.Check(target.host, target.port, std::move(stop), kIdleStatusInterval);
    case StatusTarget::Kind::Queue:
      return QueueStatus(target.queue, kIdleStatusInterval);
    case StatusTarget::Kind::None:
      break;
  }
  return std::nullopt;
}

// Asks nothing and applies no age limit, so the answer may be old; a target not yet checked gives
// nullopt.
std::optional<CheckedStatus> PrinterMonitor::Last(const StatusTarget& target) const {
  switch (target.kind) {
    case StatusTarget::Kind::NetworkPrinter:
      return network_.Last(target.host, target.port);
    case StatusTarget::Kind::Queue: {
      std::lock_guard lock(mu_);
      const auto it = queues_.find(target.queue);
      if (it == queues_.end()) return std::nullopt;
      return it->second.checked;
    }
    case StatusTarget::Kind::None:
      break;
  }
  return std::nullopt;
}

std::optional<CheckedStatus> PrinterMonitor::QueueStatus(const std::string& queue,
                                                         std::chrono::seconds reuse) {
  {
    std::lock_guard lock(mu_);
    const auto it = queues_.find(queue);
    // Strictly less: with a reuse of 30 s, an answer 29 s old is returned and one exactly 30 s old
    // is asked for again.
    if (it != queues_.end() && now_() - it->second.at < reuse) return it->second.checked;
  }
  // Asked without the lock held: the scheduler may take its time.
  auto status = query_(queue);
  // A failed query becomes an Unknown status with the error's message. It is stored like an
  // answer, so a failing queue is not asked again within the interval.
  CheckedStatus checked{
      status ? *status : PrinterStatus{PrinterState::Unknown, status.error().message},
      std::chrono::system_clock::now()};
  std::lock_guard lock(mu_);
  // Only a new name can grow the map, so only then is the entry with the oldest answer dropped.
  // The lookup is repeated because another thread may have added the queue during the query.
  if (!queues_.contains(queue) && queues_.size() >= kMaxQueues) {
    queues_.erase(
        std::min_element(queues_.begin(), queues_.end(),
                         [](const auto& a, const auto& b) { return a.second.at < b.second.at; }));
  }
  // Age counts from after the query, so a slow answer is not already stale when stored.
  queues_[queue] = QueueEntry{checked, now_()};
  return checked;
}

}  // namespace tarnwick::spooler
