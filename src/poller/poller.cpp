/*
 * Runs the poll loop: a pass reads the settings, asks the store for jobs if the agent is
 * configured, has them processed and returns the delay before the next one. A waiting pairing
 * candidate takes the place of the ordinary poll. Outcomes go through RecordHeartbeat or
 * RecordError into fields guarded by mu_, which Snapshot reads under a shared lock. PassWatch
 * follows the steps alongside, so a pass that hangs can still be reported by Snapshot.
 */
#include "poller/poller.h"

#include <fmt/format.h>

#include <mutex>

#include "base/stop.h"
#include "base/text.h"
#include "log/log.h"
#include "poller/backoff.h"
#include "poller/protocol.h"
#include "spooler/from_config.h"

namespace tarnwick::poller {
namespace {

std::string_view LevelName(Level level) {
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

// One poll pass under the watchdog, from the settings read to the last acknowledgement.
class PassScope {
 public:
  PassScope(PassWatch& watch, std::int64_t interval) : watch_(watch) {
    watch_.Begin(PassWatch::LimitFor(interval));
  }
  // End is true only if a Check saw the stall, so a pass that overran without anyone asking for
  // the status ends without this line.
  ~PassScope() {
    if (watch_.End()) log::Line("[POLLER] the poll loop is moving again");
  }
  PassScope(const PassScope&) = delete;
  PassScope& operator=(const PassScope&) = delete;

 private:
  PassWatch& watch_;
};

}  // namespace

// An empty client or factory is replaced by the real one here, so the other methods use both
// without a null check. The settings source has no such default.
std::unique_ptr<Poller> Poller::NewWithSource(SettingsSource settings,
                                              std::shared_ptr<http::Client> client,
                                              SpoolerFactory factory) {
  if (!client) client = NewStoreClient();
  if (!factory) factory = [](const config::Config& c) { return spooler::FromConfig(c); };
  return std::unique_ptr<Poller>(
      new Poller(std::move(settings), std::move(client), std::move(factory)));
}

std::shared_ptr<http::Client> Poller::NewStoreClient(std::string agent_address) {
  return http::NewClient({.timeout = kRequestTimeout, .agent_address = std::move(agent_address)});
}

Poller::Poller(SettingsSource settings, std::shared_ptr<http::Client> client,
               SpoolerFactory factory)
    : store_(std::move(settings)),
      client_(std::move(client)),
      spooler_factory_(std::move(factory)) {}

void Poller::Run(StopToken stop) {
  pairing_.Open();
  while (true) {
    const std::chrono::seconds delay = PollOnce(stop);
    // Must come before the zero-delay check: a stopped pass also returns zero, and the loop would
    // start another pass.
    if (stop.stop_requested()) break;
    if (delay <= std::chrono::seconds::zero()) continue;
    // Wake ends this wait early, which is how a pairing candidate gets its poll without sitting
    // out the delay.
    if (wake_.WaitFor(stop, delay) == WakeSignal::Outcome::Stopped) break;
  }
  // Both ways out of the loop lead here, so a caller still waiting in Try is refused instead of
  // sleeping until its deadline.
  pairing_.Close();
}

std::chrono::seconds Poller::PollOnce(StopToken stop) {
  // One copy serves the whole pass, so settings changed meanwhile take effect with the next one.
  config::Config settings = store_();
  const PassScope pass(watch_, settings.poll_interval_sec);
  // Comes before the IsConfigured check, since an agent with nothing paired could otherwise never
  // try its first code.
  if (auto candidate = pairing_.Take())
    return PollWithCandidate(stop, std::move(settings), *candidate);
  if (!settings.IsConfigured()) {
    std::unique_lock lock(mu_);
    state_ = "unconfigured";
    last_error_.clear();
    consecutive_errors_ = 0;
    next_retry_sec_ = kUnconfiguredRetry.count();
    held_jobs_ = 0;  // whatever was held is no longer this agent's to print
    lock.unlock();
    held_cause_.clear();
    return kUnconfiguredRetry;
  }

  std::string moved_store_url;
  Coded failure;
  auto reply = FetchJobs(stop, settings, &moved_store_url, &failure);
  // Acknowledgements of this batch go to the new address already.
  if (!moved_store_url.empty()) MoveStoreURL(settings, moved_store_url);
  if (!reply) {
    {
      // The inner block ends the Print step before the error is recorded, and the pass is back in
      // the step it was in.
      const StepScope step(watch_, PassStep::Print);
      WatchPrinterWhileIdle(stop, settings);  // the printer's state matters without the store too
    }
    return RecordError(settings.poll_interval_sec, reply.error(), std::move(failure));
  }
  RecordHeartbeat(reply->printer_name, settings.poll_interval_sec);
  return HandleReply(stop, settings, *reply);
}

std::chrono::seconds Poller::HandleReply(StopToken stop, const config::Config& settings,
                                         const PollResponse& reply) {
  // The reply's jobs are processed with the settings passed in, which after a trial are those just
  // saved, so their acknowledgements carry the new token.
  const BatchTally tally = ProcessBatch(stop, settings, reply.jobs);
  // A batch asks the printer before each job itself; an empty one leaves it to the idle check.
  if (reply.jobs.empty()) {
    const StepScope step(watch_, PassStep::Print);
    WatchPrinterWhileIdle(stop, settings);
  }
  // Jobs left over stay unacknowledged; the store delivers them again.
  if (stop.stop_requested()) return std::chrono::seconds::zero();
  // A full batch means more may be waiting, but only one that printed something moved the queue:
  // re-offered failures, confirmations and held jobs wait for the interval like any poll.
  if (reply.jobs.size() >= static_cast<std::size_t>(kMaxJobsPerPoll) && tally.printed > 0) {
    return std::chrono::seconds::zero();
  }

  // A wish outside the bounds is ignored, not clamped: 60 is used as it is, while 1 or 61 falls
  // back to the configured interval.
  if (reply.polling_interval_sec >= kMinStoreInterval &&
      reply.polling_interval_sec <= kMaxStoreInterval) {
    return std::chrono::seconds(reply.polling_interval_sec);
  }
  return std::chrono::seconds(settings.poll_interval_sec);
}

void Poller::Wake() { wake_.Notify(); }

StatusSnapshot Poller::Snapshot() const {
  // Held for the whole snapshot, so the fields copied below belong together and no half-recorded
  // outcome shows.
  std::shared_lock lock(mu_);
  const config::Config settings = store_();
  StatusSnapshot snap;
  // The factory can fail with an error or succeed with a null output; the else branch turns both
  // into an output error and names the output by its mode.
  if (auto output = spooler_factory_(settings); output && *output) {
    snap.target_output = (*output)->Name();
    FillPrinterStatus(snap, **output);
  } else {
    snap.target_output = settings.output_mode;
    snap.output_error = output ? std::string(kNoOutputBuilt) : output.error().message;
    snap.output_error_code = output ? std::string(code::kFailed) : OutputMissingReason(settings);
  }
  snap.state = state_;
  snap.printer_name = printer_name_;
  snap.last_heartbeat_utc = FormatUTC(last_heartbeat_);
  snap.last_error = last_error_;
  // Clearing last_error_ leaves last_error_about_ behind, so the code and params count only while
  // there is an error text.
  if (!last_error_.empty()) {
    snap.last_error_code = last_error_about_.code;
    snap.last_error_params = last_error_about_.params;
  }
  // A code set without params gets an empty object, so the reader finds an object beside it.
  if (!snap.output_error_code.empty() && snap.output_error_params.is_null())
    snap.output_error_params = json::Value::object();
  snap.consecutive_errors = consecutive_errors_;
  snap.next_retry_sec = next_retry_sec_;
  snap.total_printed = total_printed_;
  snap.recent_activity.assign(activity_.begin(), activity_.end());
  snap.held_jobs = held_jobs_;
  snap.journal_warning = journal_warning_;
  if (!journal_warning_.empty()) {
    snap.journal_warning_code = std::string(code::kJournalUnusable);
    snap.journal_warning_params = json::Value::object();
  }
  // Replaces the state in the snapshot only; state_ keeps what the loop last recorded and shows
  // again once the pass ends.
  if (const auto stall = watch_.Check()) {
    snap.state = "stalled";
    snap.stalled_in = std::string(StepName(stall->step));
    // Status requests may come often; the warning is logged for the first one that finds this pass
    // stalled.
    if (stall->first_seen) {
      log::Printf("WARNING: the poll loop has been stuck in its {} step for {}; restart the agent",
                  snap.stalled_in, text::FormatDuration(stall->running));
    }
  }
  return snap;
}

Result<PollResponse> Poller::FetchJobs(StopToken stop, const config::Config& settings,
                                       std::string* moved_store_url, Coded* failure) {
  return poller::FetchJobs(*client_, stop, settings, moved_store_url, failure);
}

void Poller::MoveStoreURL(config::Config& settings, const std::string& to) {
  // With no way to save the address, the pass goes on with the old one.
  if (!move_store_url_) return;
  // The full URL is what gets saved and used; messages and params carry this redacted, shortened
  // form.
  const std::string shown = text::Cut(http::RedactedURL(to));
  auto saved = move_store_url_(settings.store_url, to);
  if (!saved) {
    AddActivity(Level::Warn, {}, {},
                "The store moved to " + shown +
                    " for good, but the new address could not be saved: " + saved.error().message,
                {std::string(code::kStoreMoveNotSaved), {{"url", shown}}});
    // settings keeps the old address here, so the acknowledgements of this batch go there.
    return;
  }
  // saved holds the settings now stored. If their URL is not the new address, the move was not
  // applied, and this pass stays with the store that gave it the jobs.
  if (saved->store_url != to) return;  // paired with another store meanwhile
  // Changes the caller's copy, which the rest of the pass uses.
  settings.store_url = to;
  AddActivity(Level::Info, {}, {},
              "Store address changed to " + shown + ": the store moved there for good",
              {std::string(code::kStoreMoved), {{"url", shown}}});
}

Result<void> Poller::SendAck(StopToken stop, const config::Config& settings,
                             std::string_view job_token, bool success, std::string_view error) {
  const StepScope step(watch_, PassStep::Ack);
  return poller::SendAck(*client_, stop, settings, job_token, success, error);
}

void Poller::RecordHeartbeat(std::string_view printer_name, std::int64_t interval) {
  std::int64_t previous_errors = 0;
  const std::string name = text::Shown(printer_name);
  {
    std::unique_lock lock(mu_);
    // Read before the reset below, so that a recovery can be told from an ordinary successful
    // poll.
    previous_errors = consecutive_errors_;
    state_ = "connected";
    printer_name_ = name;
    last_heartbeat_ = std::chrono::system_clock::now();
    last_error_.clear();
    consecutive_errors_ = 0;
    next_retry_sec_ = interval;
  }
  // Called after the block has released mu_, because AddActivity locks it itself and would
  // deadlock.
  if (previous_errors > 0)
    AddActivity(Level::Info, "", "", "Connection restored to store (" + name + ")",
                {std::string(code::kConnectionRestored), {{"name", name}}});
}

std::chrono::seconds Poller::RecordError(std::int64_t interval, const Error& error, Coded why) {
  // Gives the page a code even when the failed poll supplied none.
  if (why.code.empty()) why.code = std::string(code::kFailed);
  std::int64_t n = 0;
  std::chrono::seconds delay{};
  {
    std::unique_lock lock(mu_);
    n = ++consecutive_errors_;
    // The delay is computed from the count just raised, so the first failure counts as 1.
    delay = ComputeBackoff(interval, n);
    state_ = "reconnecting";
    last_error_ = error.message;
    last_error_about_ = why;
    next_retry_sec_ = delay.count();
  }
  log::Printf("[POLLER] error #{} (retry in {}): {}", n, text::FormatDuration(delay),
              error.message);
  // The log gets each failure, but the activity list gets numbers 1, 5, 10, 15 and so on, so a
  // long outage does not push out the other entries.
  if (n == 1 || n % 5 == 0) {
    AddActivity(Level::Error, "", "",
                fmt::format("Poll error #{} (retry in {}s): {}", n, delay.count(), error.message),
                {why.code, With(why.params, "attempt", std::to_string(n))});
  }
  return delay;
}

void Poller::AddActivity(Level level, std::string_view job_token, std::string_view order_number,
                         std::string_view message, Coded what, std::int64_t print_id) {
  // Callers pass the store's texts inside the message through text::Shown; doing it again here
  // is the last guard, and changes nothing for text already escaped.
  ActivityEntry entry{.time = FormatLocalClock(std::chrono::system_clock::now()),
                      .level = std::string(LevelName(level)),
                      .job_token = text::Shown(job_token),
                      .order_number = text::Shown(order_number),
                      .message = text::Shown(message, kMaxActivityMessage),
                      .print_id = print_id,
                      .code = std::move(what.code),
                      .params = std::move(what.params)};
  log::Printf("[{}] {}", text::ToUpperASCII(entry.level), entry.message);
  // Formatting and logging are done before the lock is taken, so readers are held up only for the
  // insertion. New entries go to the front and the oldest drop off the back.
  std::unique_lock lock(mu_);
  activity_.push_front(std::move(entry));
  while (activity_.size() > kMaxActivity) activity_.pop_back();
}

}  // namespace tarnwick::poller
