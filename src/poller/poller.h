// The agent's engine: one task polls the store, prints every job of the reply and waits for the
// next poll (settings interval, the store's wish, back-off after failures, at once after a full
// batch). The web UI wakes it and reads its status through Snapshot.
#pragma once

#include <atomic>
#include <chrono>
#include <concepts>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_set>

#include "base/error.h"
#include "base/stop.h"
#include "config/config.h"
#include "http/http.h"
#include "poller/agent_job.h"
#include "poller/print_journal.h"
#include "poller/print_log.h"
#include "poller/seen_jobs.h"
#include "poller/status.h"
#include "poller/wake_signal.h"
#include "spooler/printer_monitor.h"
#include "spooler/spooler.h"

namespace tarnwick::poller {

// Builds the output for a batch of jobs, a test print or the status.
using SpoolerFactory =
    std::function<Result<std::unique_ptr<spooler::Spooler>>(const config::Config&)>;
// Hands out a fresh copy of the current settings.
using SettingsSource = std::function<config::Config()>;

// Anything that hands out settings copies through Get(): the configuration store, or a test fake.
template <class S>
concept SettingsStore = requires(S& s) {
  { s.Get() } -> std::convertible_to<config::Config>;
};

enum class Level { Info, Warn, Error };

// The output error when a factory hands out no output and no error either.
inline constexpr std::string_view kNoOutputBuilt = "no output was built";
// Begins the output error, and the hold's cause, of a printer that reports a stop.
inline constexpr std::string_view kPrinterReports = "printer reports: ";

// What became of one job in a batch.
enum class JobOutcome {
  Printed,    // printed in this pass
  Confirmed,  // printed before: acknowledged as printed again
  Failed,     // refused or failed, and acknowledged as failed
  Held,       // no output can be built: neither printed nor acknowledged
};

class Poller {
 public:
  static constexpr std::size_t kMaxActivity = 50;
  static constexpr std::chrono::seconds kUnconfiguredRetry{5};
  static constexpr std::chrono::seconds kRequestTimeout{15};
  // An activity's message is cut to this many bytes, its token and order number to 1 KiB each.
  static constexpr std::size_t kMaxActivityMessage = 4096;

  // `store` must outlive the poller. A null client means a fresh-connection client with a
  // 15-second limit per request; a null factory means spooler::FromConfig.
  template <SettingsStore S>
  static std::unique_ptr<Poller> New(S& store, std::shared_ptr<http::Client> client,
                                     SpoolerFactory factory) {
    return NewWithSource([&store]() -> config::Config { return store.Get(); }, std::move(client),
                         std::move(factory));
  }
  static std::unique_ptr<Poller> NewWithSource(SettingsSource settings,
                                               std::shared_ptr<http::Client> client,
                                               SpoolerFactory factory);

  Poller(const Poller&) = delete;
  Poller& operator=(const Poller&) = delete;

  // Loads the printed-jobs journal at `path` into the de-duplication memory and keeps it up to
  // date from then on. An unreadable journal logs one warning and leaves the memory empty. Call
  // before Run.
  void UseJournal(const std::string& path);

  // Polls at once, then again after each delay; returns only once `stop` fires.
  void Run(StopToken stop);
  // One poll and its batch; returns the delay before the next poll (zero: at once).
  std::chrono::seconds PollOnce(StopToken stop);
  // Asks the loop to poll now; requests pending together collapse into one.
  void Wake();
  StatusSnapshot Snapshot() const;
  // Prints the test page (driver output) or test ticket (raw output) on the current output.
  Result<void> PrintLocalTestPage();
  // The payloads of the last prints, for the previews; thread-safe.
  PrintLog& Prints() { return prints_; }

  // The steps below are the loop's own; they are public so tests can drive them one by one.
  Result<PollResponse> FetchJobs(StopToken stop, const config::Config& settings);
  Result<void> SendAck(StopToken stop, const config::Config& settings, std::string_view job_token,
                       bool success, std::string_view error);
  void RecordHeartbeat(std::string_view printer_name, std::int64_t interval);
  std::chrono::seconds RecordError(std::int64_t interval, const Error& error);
  // `print_id`: the entry's print in Prints(), 0 for none.
  void AddActivity(Level level, std::string_view job_token, std::string_view order_number,
                   std::string_view message, std::int64_t print_id = 0);
  // Prints (or confirms, or refuses) one job and acknowledges it; outcomes go to the store and
  // the activity list. Without an output the job is held: nothing is sent and nothing added.
  JobOutcome ProcessJob(StopToken stop, const Result<std::unique_ptr<spooler::Spooler>>& output,
                        const config::Config& settings, const AgentJob& job);
  bool WasAlreadyPrinted(std::string_view job_token) const;
  void MarkPrintedLocally(std::string_view job_token);

 private:
  Poller(SettingsSource settings, std::shared_ptr<http::Client> client, SpoolerFactory factory);

  struct BatchTally {
    std::size_t printed = 0;
    std::size_t held = 0;
  };
  BatchTally ProcessBatch(StopToken stop, const config::Config& settings,
                          const std::vector<PolledJob>& jobs);
  JobOutcome ConfirmPrinted(StopToken stop, const config::Config& settings, const AgentJob& job);
  void RefuseInvalid(StopToken stop, const config::Config& settings, const PolledJob& job);
  void ReportUnacknowledgeable(const PolledJob& job);
  void NoteHeldJobs(std::size_t held, const std::string& cause);
  // Asks the output's printer before a job or a test print: "printer reports: paper out" when it
  // has stopped, else nothing. A roll near its end prints and is warned about once.
  std::optional<std::string> PrinterStopCause(StopToken stop, const spooler::Spooler& output,
                                              const config::Config& settings);
  // The idle loop's look at the printer, at most every 30 s, for the status.
  void WatchPrinterWhileIdle(StopToken stop, const config::Config& settings);
  // The printer members of the status, and the output error of a stopped network printer.
  void FillPrinterStatus(StatusSnapshot& snap, const spooler::Spooler& output,
                         const config::Config& settings) const;
  // markPrintedLocally with the journal line made before the print (empty: none).
  void RememberPrinted(std::string_view job_token, std::string_view journal_line);

  SettingsSource store_;
  std::shared_ptr<http::Client> client_;
  SpoolerFactory spooler_factory_;
  WakeSignal wake_;

  mutable std::shared_mutex mu_;  // guards state_ .. held_jobs_; taken before the store's lock
  std::string state_ = "starting";
  std::string printer_name_;
  std::optional<std::chrono::system_clock::time_point> last_heartbeat_;
  std::string last_error_;
  std::int64_t consecutive_errors_ = 0;
  std::int64_t next_retry_sec_ = 0;
  std::int64_t total_printed_ = 0;
  std::deque<ActivityEntry> activity_;  // newest first
  std::int64_t held_jobs_ = 0;

  SeenJobs seen_;    // has its own lock, never held together with mu_
  PrintLog prints_;  // has its own lock, a leaf
  // Has its own lock, a leaf: Snapshot reads it under mu_, nothing is called while it is held.
  spooler::PrinterMonitor printer_monitor_;
  std::atomic<bool> near_end_noted_{false};  // one warning per spell of a roll near its end

  // The poll loop's own; no lock.
  std::unique_ptr<PrintJournal> journal_;
  bool journal_failing_ = false;  // an append failed; said once until one succeeds
  std::string held_cause_;        // the output error last announced for held jobs
  static constexpr std::size_t kMaxReportedUnacknowledgeable = 256;
  std::deque<std::uint64_t> reported_order_;  // oldest first
  std::unordered_set<std::uint64_t> reported_;
};

}  // namespace tarnwick::poller
