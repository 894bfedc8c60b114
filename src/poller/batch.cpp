// One poll's batch: each element of the reply in order, whether it prints, is confirmed, is
// refused as malformed, cannot be acknowledged at all, or waits for an output to be set up.
#include <fmt/format.h>

#include <mutex>

#include "base/stop.h"
#include "base/text.h"
#include "poller/poller.h"

namespace tarnwick::poller {

Poller::BatchTally Poller::ProcessBatch(StopToken stop, const config::Config& settings,
                                        const std::vector<PolledJob>& jobs) {
  BatchTally tally;
  if (jobs.empty()) {
    NoteHeldJobs(0, {});
    return tally;
  }
  const auto output = spooler_factory_(settings);
  // Once the printer reports a stop, the rest of the batch waits too, so jobs keep their order.
  std::optional<HoldCause> printer_stop;
  for (const PolledJob& polled : jobs) {
    if (stop.stop_requested()) return tally;
    switch (polled.kind) {
      case PolledJob::Kind::Unacknowledgeable:
        ReportUnacknowledgeable(polled);
        break;
      case PolledJob::Kind::Invalid:
        if (WasAlreadyPrinted(polled.job.job_token)) {
          ConfirmPrinted(stop, settings, polled.job);
        } else {
          RefuseInvalid(stop, settings, polled);
        }
        break;
      case PolledJob::Kind::Sound:
        if (output && *output && !WasAlreadyPrinted(polled.job.job_token)) {
          if (!printer_stop) {
            const StepScope step(watch_, PassStep::Print);
            printer_stop = PrinterStopCause(stop, **output);
          }
          if (printer_stop) {
            ++tally.held;
            break;
          }
        }
        switch (ProcessJob(stop, output, settings, polled.job)) {
          case JobOutcome::Printed:
            ++tally.printed;
            break;
          case JobOutcome::Held:
            ++tally.held;
            break;
          case JobOutcome::Confirmed:
          case JobOutcome::Failed:
            break;
        }
        break;
    }
  }
  HoldCause cause;
  if (printer_stop) {
    cause = *printer_stop;
  } else if (tally.held > 0) {
    cause.message = output ? std::string(kNoOutputBuilt) : output.error().message;
    cause.reason.code = output ? code::kFailed : OutputMissingReason(settings);
  }
  NoteHeldJobs(tally.held, cause);
  return tally;
}

void Poller::RefuseInvalid(StopToken stop, const config::Config& settings, const PolledJob& job) {
  // The store learns why; a failed acknowledgement changes nothing here.
  (void)SendAck(stop, settings, job.job.job_token, false, job.error);
  AddActivity(Level::Error, job.job.job_token, job.job.order_number, job.error,
              {std::string(code::kInvalidJob), {{"order", text::Shown(job.job.order_number)}}});
}

// Said once per element: a store that offers it on every poll must not flood the list.
void Poller::ReportUnacknowledgeable(const PolledJob& job) {
  if (!reported_.insert(job.fingerprint).second) return;
  reported_order_.push_back(job.fingerprint);
  if (reported_order_.size() > kMaxReportedUnacknowledgeable) {
    reported_.erase(reported_order_.front());
    reported_order_.pop_front();
  }
  AddActivity(
      Level::Error, "", job.job.order_number,
      fmt::format("Skipped a job that cannot be acknowledged ({}): {}", job.error, job.excerpt),
      {std::string(code::kSkippedJob), {{"order", text::Shown(job.job.order_number)}}});
}

// One activity per cause: again only when the cause changes, or once the jobs were released and
// are held anew.
void Poller::NoteHeldJobs(std::size_t held, const HoldCause& cause) {
  {
    std::unique_lock lock(mu_);
    held_jobs_ = static_cast<std::int64_t>(held);
  }
  if (held == 0) {
    held_cause_.clear();
    return;
  }
  if (cause.message == held_cause_) return;
  held_cause_ = cause.message;
  json::Value params = With(cause.reason.params, "reason", cause.reason.code);
  params["count"] = std::to_string(held);
  AddActivity(
      Level::Error, "", "",
      fmt::format("{} {} for the printer{}: {}", held, held == 1 ? "job waits" : "jobs wait",
                  cause.message.starts_with(kPrinterReports) ? "" : " to be set up", cause.message),
      {std::string(code::kHeld), std::move(params)});
}

}  // namespace tarnwick::poller
