#include "poller/poller.h"

#include <fmt/format.h>

#include <mutex>

#include "base/log.h"
#include "base/text.h"
#include "poller/backoff.h"
#include "poller/protocol.h"
#include "spooler/from_config.h"

namespace tarnwick::poller {
namespace {

std::string_view levelName(Level level) {
  switch (level) {
    case Level::Info:
      return "info";
    case Level::Warn:
      return "warn";
    case Level::Error:
      return "error";
  }
  return "info";
}

// The store's wish for the next delay counts only inside these bounds.
constexpr std::int64_t kMinStoreInterval = 2;
constexpr std::int64_t kMaxStoreInterval = 60;

}  // namespace

std::unique_ptr<Poller> Poller::NewWithSource(SettingsSource settings,
                                              std::shared_ptr<http::Client> client,
                                              SpoolerFactory factory) {
  if (!client) {
    http::ClientOptions options;
    options.timeout = kRequestTimeout;
    client = http::NewClient(std::move(options));
  }
  if (!factory) factory = [](const config::Config& c) { return spooler::FromConfig(c); };
  return std::unique_ptr<Poller>(
      new Poller(std::move(settings), std::move(client), std::move(factory)));
}

Poller::Poller(SettingsSource settings, std::shared_ptr<http::Client> client,
               SpoolerFactory factory)
    : store_(std::move(settings)),
      client_(std::move(client)),
      spoolerFactory_(std::move(factory)) {}

void Poller::Run(std::stop_token stop) {
  while (true) {
    const std::chrono::seconds delay = PollOnce(stop);
    if (stop.stop_requested()) return;
    if (delay <= std::chrono::seconds::zero()) continue;
    if (wake_.WaitFor(stop, delay) == WakeSignal::Outcome::Stopped) return;
  }
}

std::chrono::seconds Poller::PollOnce(std::stop_token stop) {
  const config::Config settings = store_();
  if (!settings.IsConfigured()) {
    std::unique_lock lock(mu_);
    state_ = "unconfigured";
    lastError_.clear();
    consecutiveErrors_ = 0;
    nextRetrySec_ = kUnconfiguredRetry.count();
    held_jobs_ = 0;  // whatever was held is no longer this agent's to print
    lock.unlock();
    held_cause_.clear();
    return kUnconfiguredRetry;
  }

  auto reply = fetchJobs(stop, settings);
  if (!reply) {
    watchPrinterWhileIdle(stop, settings);  // the printer's state matters without the store too
    return recordError(settings.PollIntervalSec, reply.error());
  }
  recordHeartbeat(reply->PrinterName, settings.PollIntervalSec);

  const BatchTally tally = processBatch(stop, settings, reply->Jobs);
  // A batch asks the printer before each job itself; an empty one leaves it to the idle check.
  if (reply->Jobs.empty()) watchPrinterWhileIdle(stop, settings);
  // Jobs left over stay unacknowledged; the store delivers them again.
  if (stop.stop_requested()) return std::chrono::seconds::zero();
  // A full batch means more may be waiting, but only one that printed something moved the queue:
  // re-offered failures, confirmations and held jobs wait for the interval like any poll.
  if (reply->Jobs.size() >= static_cast<std::size_t>(kMaxJobsPerPoll) && tally.printed > 0) {
    return std::chrono::seconds::zero();
  }

  if (reply->PollingIntervalSec >= kMinStoreInterval &&
      reply->PollingIntervalSec <= kMaxStoreInterval) {
    return std::chrono::seconds(reply->PollingIntervalSec);
  }
  return std::chrono::seconds(settings.PollIntervalSec);
}

void Poller::Wake() { wake_.Notify(); }

StatusSnapshot Poller::Snapshot() const {
  std::shared_lock lock(mu_);
  const config::Config settings = store_();
  StatusSnapshot snap;
  if (auto output = spoolerFactory_(settings); output && *output) {
    snap.TargetOutput = (*output)->Name();
    fillPrinterStatus(snap, **output, settings);
  } else {
    snap.TargetOutput = settings.OutputMode;
    snap.OutputError = output ? std::string(kNoOutputBuilt) : output.error().message;
  }
  snap.State = state_;
  snap.PrinterName = printerName_;
  snap.LastHeartbeatUTC = FormatUTC(lastHeartbeat_);
  snap.LastError = lastError_;
  snap.ConsecutiveErrors = consecutiveErrors_;
  snap.NextRetrySec = nextRetrySec_;
  snap.TotalPrinted = totalPrinted_;
  snap.RecentActivity.assign(activity_.begin(), activity_.end());
  snap.HeldJobs = held_jobs_;
  return snap;
}

Result<PollResponse> Poller::fetchJobs(std::stop_token stop, const config::Config& settings) {
  return poller::fetchJobs(*client_, stop, settings);
}

Result<void> Poller::sendAck(std::stop_token stop, const config::Config& settings,
                             std::string_view job_token, bool success, std::string_view error) {
  return poller::sendAck(*client_, stop, settings, job_token, success, error);
}

void Poller::recordHeartbeat(std::string_view printer_name, std::int64_t interval) {
  std::int64_t previous_errors = 0;
  const std::string name = text::Cut(printer_name);
  {
    std::unique_lock lock(mu_);
    previous_errors = consecutiveErrors_;
    state_ = "connected";
    printerName_ = name;
    lastHeartbeat_ = std::chrono::system_clock::now();
    lastError_.clear();
    consecutiveErrors_ = 0;
    nextRetrySec_ = interval;
  }
  if (previous_errors > 0)
    addActivity(Level::Info, "", "", "Connection restored to store (" + name + ")");
}

std::chrono::seconds Poller::recordError(std::int64_t interval, const Error& error) {
  std::int64_t n = 0;
  std::chrono::seconds delay{};
  {
    std::unique_lock lock(mu_);
    n = ++consecutiveErrors_;
    delay = ComputeBackoff(interval, n);
    state_ = "reconnecting";
    lastError_ = error.message;
    nextRetrySec_ = delay.count();
  }
  log::Printf("[POLLER] error #{} (retry in {}): {}", n, text::FormatDuration(delay),
              error.message);
  if (n == 1 || n % 5 == 0) {
    addActivity(Level::Error, "", "",
                fmt::format("Poll error #{} (retry in {}s): {}", n, delay.count(), error.message));
  }
  return delay;
}

void Poller::addActivity(Level level, std::string_view job_token, std::string_view order_number,
                         std::string_view message, std::int64_t print_id) {
  // Callers cut the store's texts inside the message; the bound here is the last guard.
  ActivityEntry entry{.Time = FormatLocalClock(std::chrono::system_clock::now()),
                      .Level = std::string(levelName(level)),
                      .JobToken = text::Cut(job_token),
                      .OrderNumber = text::Cut(order_number),
                      .Message = text::Cut(message, kMaxActivityMessage),
                      .PrintId = print_id};
  log::Printf("[{}] {}", text::ToUpperASCII(entry.Level), entry.Message);
  std::unique_lock lock(mu_);
  activity_.push_front(std::move(entry));
  while (activity_.size() > kMaxActivity) activity_.pop_back();
}

}  // namespace tarnwick::poller
