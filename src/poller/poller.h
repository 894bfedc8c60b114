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
#include "platform/shared_mutex.h"
#include "poller/agent_job.h"
#include "poller/message_codes.h"
#include "poller/pairing_trial.h"
#include "poller/pass_watch.h"
#include "poller/print_journal.h"
#include "poller/print_log.h"
#include "poller/seen_jobs.h"
#include "poller/status.h"
#include "poller/wake_signal.h"
#include "printer_status/printer_monitor.h"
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
// Why a job with no bytes, no preview lines and no print layout is refused.
inline constexpr std::string_view kNothingToPrint = "nothing to print";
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
  // The configuration store also takes the store URL's permanent move to https and the pairings
  // the store accepted.
  template <SettingsStore S>
  static std::unique_ptr<Poller> New(S& store, std::shared_ptr<http::Client> client,
                                     SpoolerFactory factory) {
    auto poller = NewWithSource([&store]() -> config::Config { return store.Get(); },
                                std::move(client), std::move(factory));
    if constexpr (std::same_as<S, config::Store>) {
      poller->move_store_url_ = [&store](const std::string& from, const std::string& to) {
        return store.Modify([&](config::Config& c) {
          if (c.store_url == from) c.store_url = to;  // not over a pairing made meanwhile
        });
      };
      poller->save_pairing_ = [&store](const PairingCandidate& paired) {
        return config::Pair(store, paired.url, paired.token);
      };
    }
    return poller;
  }
  static std::unique_ptr<Poller> NewWithSource(SettingsSource settings,
                                               std::shared_ptr<http::Client> client,
                                               SpoolerFactory factory);
  // The client New makes when given none. No store redirect may lead to `agent_address`, the
  // web UI's own host:port.
  static std::shared_ptr<http::Client> NewStoreClient(std::string agent_address = {});

  Poller(const Poller&) = delete;
  Poller& operator=(const Poller&) = delete;

  // Loads the printed-jobs journal at `path` into the de-duplication memory and keeps it up to
  // date from then on. A journal that cannot be used (unreadable, or no regular file) logs one
  // warning, shows in the status as `journal_warning`, and leaves the memory alone to keep this
  // run's printed jobs. Call before Run.
  void UseJournal(const std::string& path);
  // The clock the watchdog reads (the steady clock by default); tests move their own. Call
  // before Run.
  void SetWatchdogClock(PassWatch::Clock clock) { watch_.SetClock(std::move(clock)); }

  // How long a pairing waits for the loop to try it.
  static constexpr std::chrono::seconds kPairingWait{60};

  // Polls at once, then again after each delay; returns only once `stop` fires. Pairings are
  // tried only while it runs.
  void Run(StopToken stop);
  // Polls the store with `candidate` next and saves its URL and token only when the store
  // accepts; the jobs of that poll are then processed as any. Waits for the verdict until `stop`,
  // the end of the loop or `wait` at most. On failure the stored pairing stays as it was and
  // `why`, when given, says what the failure is about.
  Result<config::Config> TryPairing(PairingCandidate candidate, StopToken stop,
                                    Coded* why = nullptr,
                                    std::chrono::milliseconds wait = kPairingWait);
  // One poll and its batch; returns the delay before the next poll (zero: at once).
  std::chrono::seconds PollOnce(StopToken stop);
  // Asks the loop to poll now; requests pending together collapse into one.
  void Wake();
  StatusSnapshot Snapshot() const;
  // Prints the test page (driver output) or test ticket (raw output) on the current output.
  // `failure`, when given, is set to what a failure is about (its activity's code and params).
  Result<void> PrintLocalTestPage(Coded* failure = nullptr);
  // The payloads of the last prints, for the previews; thread-safe.
  PrintLog& Prints() { return prints_; }

  // The steps below are the loop's own; they are public so tests can drive them one by one.
  // `failure`, when given, is set to what a failed poll is about.
  Result<PollResponse> FetchJobs(StopToken stop, const config::Config& settings,
                                 std::string* moved_store_url = nullptr, Coded* failure = nullptr);
  Result<void> SendAck(StopToken stop, const config::Config& settings, std::string_view job_token,
                       bool success, std::string_view error);
  void RecordHeartbeat(std::string_view printer_name, std::int64_t interval);
  // `why`: what the failure is about; without a code, a failure no more is known of.
  std::chrono::seconds RecordError(std::int64_t interval, const Error& error, Coded why = {});
  // `what`: the entry's code and params; `print_id`: its print in Prints(), 0 for none.
  void AddActivity(Level level, std::string_view job_token, std::string_view order_number,
                   std::string_view message, Coded what, std::int64_t print_id = 0);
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
  // After a poll the store answered: the batch, and the delay before the next poll.
  std::chrono::seconds HandleReply(StopToken stop, const config::Config& settings,
                                   const PollResponse& reply);
  // The poll made with a pairing on trial, in place of one with the stored settings.
  std::chrono::seconds PollWithCandidate(StopToken stop, config::Config settings,
                                         const PairingCandidate& candidate);
  JobOutcome ConfirmPrinted(StopToken stop, const config::Config& settings, const AgentJob& job);
  void RefuseInvalid(StopToken stop, const config::Config& settings, const PolledJob& job);
  void ReportUnacknowledgeable(const PolledJob& job);
  // Why jobs are held: the message, and its reason code with the facts it needs.
  struct HoldCause {
    std::string message;
    Coded reason;
  };
  void NoteHeldJobs(std::size_t held, const HoldCause& cause);
  // Asks the output's printer before a job or a test print: "printer reports: paper out" when it
  // has stopped, else nothing. A roll near its end prints and is warned about once.
  std::optional<HoldCause> PrinterStopCause(StopToken stop, const spooler::Spooler& output);
  // The idle loop's look at the printer, at most every 30 s, for the status.
  void WatchPrinterWhileIdle(StopToken stop, const config::Config& settings);
  // The printer members of the status, and the output error of a stopped network printer.
  void FillPrinterStatus(StatusSnapshot& snap, const spooler::Spooler& output) const;
  // markPrintedLocally with the journal line made before the print (empty: none).
  void RememberPrinted(std::string_view job_token, std::string_view journal_line);
  // Stores the store's new https URL, says so and points `settings` at it.
  void MoveStoreURL(config::Config& settings, const std::string& to);

  SettingsSource store_;
  // Replaces the stored store URL `from` by `to`; unset when the settings cannot be changed.
  std::function<Result<config::Config>(const std::string& from, const std::string& to)>
      move_store_url_;
  // Stores a pairing the store accepted; unset when the settings cannot be changed.
  std::function<Result<config::Config>(const PairingCandidate&)> save_pairing_;
  std::shared_ptr<http::Client> client_;
  SpoolerFactory spooler_factory_;
  WakeSignal wake_;
  PairingTrial pairing_;  // has its own lock, a leaf

  mutable platform::SharedMutex mu_;  // guards state_ .. held_jobs_; taken before the store's lock
  std::string state_ = "starting";
  std::string printer_name_;
  std::optional<std::chrono::system_clock::time_point> last_heartbeat_;
  std::string last_error_;
  Coded last_error_about_;
  std::int64_t consecutive_errors_ = 0;
  std::int64_t next_retry_sec_ = 0;
  std::int64_t total_printed_ = 0;
  std::deque<ActivityEntry> activity_;  // newest first
  std::int64_t held_jobs_ = 0;
  std::string journal_warning_;

  // Has its own lock, a leaf: the loop marks its steps, Snapshot reads it under mu_.
  mutable PassWatch watch_;
  SeenJobs seen_;    // has its own lock, never held together with mu_
  PrintLog prints_;  // has its own lock, a leaf
  // Has its own lock, a leaf: Snapshot reads it under mu_, nothing is called while it is held.
  printer_status::PrinterMonitor printer_monitor_;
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
