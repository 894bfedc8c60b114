// The printer behind the output: asked before each job and test print, and now and then while
// idle; a network printer that reports a stop holds the jobs, a system queue is only shown.
#include <mutex>

#include "base/stop.h"
#include "log/log.h"
#include "poller/poller.h"

namespace tarnwick::poller {
namespace {

// The hold cause and the status snapshot both take their code and parameters from here, so the two
// describe a stop alike.
Coded PrinterReports(printer_status::PrinterState state) {
  return {std::string(code::kPrinterReports),
          {{"printer_state", std::string(printer_status::StateWord(state))}}};
}

}  // namespace

// Returns why jobs must wait, or nothing when they may go out. A check without a result does not
// hold them.
std::optional<Poller::HoldCause> Poller::PrinterStopCause(StopToken stop,
                                                          const spooler::Spooler& output) {
  const spooler::PrinterTarget target = output.Target();
  // Asked before the target's kind is looked at, so a system queue is checked too although its
  // answer cannot hold a job.
  const auto checked = printer_monitor_.BeforeJob(target, stop);
  // The system keeps the jobs of a stopped queue itself.
  if (!checked || target.kind != spooler::PrinterTarget::Kind::NetworkPrinter) return std::nullopt;
  const printer_status::PrinterStatus& s = checked->status;
  if (printer_status::HoldsJobs(s.state)) {
    return HoldCause{.message = std::string(kPrinterReports) + s.detail,
                     .reason = PrinterReports(s.state)};
  }
  if (s.state == printer_status::PrinterState::PaperNearEnd) {
    // exchange returns the earlier value, so only the first near-end report adds an entry. Near
    // end, near end, ready, near end gives two entries; states other than Ready leave the flag as
    // it is.
    if (!near_end_noted_.exchange(true)) {
      AddActivity(Level::Warn, "", "", "Printer reports: paper near end; jobs still print",
                  {std::string(code::kPrinterState), {{"printer_state", "paper_near_end"}}});
    }
  } else if (s.state == printer_status::PrinterState::Ready) {
    near_end_noted_ = false;
  }
  return std::nullopt;
}

void Poller::WatchPrinterWhileIdle(StopToken stop, const config::Config& settings) {
  const auto output = spooler_factory_(settings);
  if (!output || !*output) return;
  const spooler::PrinterTarget target = (*output)->Target();
  // Read before the new check, so the two states can be compared. A first result is logged, a
  // changed detail with the same state is not.
  const auto before = printer_monitor_.Last(target);
  const auto now = printer_monitor_.WhileIdle(target, std::move(stop));
  if (now && (!before || before->status.state != now->status.state)) {
    log::Printf("[PRINTER] {}: {}", (*output)->Name(), now->status.detail);
  }
}

// Uses the last known result and does not ask the printer; without one the snapshot is left as it
// was. The output error is set just for a network printer, matching the jobs that PrinterStopCause
// holds.
void Poller::FillPrinterStatus(StatusSnapshot& snap, const spooler::Spooler& output) const {
  const spooler::PrinterTarget target = output.Target();
  const auto last = printer_monitor_.Last(target);
  if (!last) return;
  snap.printer_state = std::string(printer_status::StateWord(last->status.state));
  snap.printer_detail = last->status.detail;
  snap.printer_checked_utc = FormatUTC(last->checked);
  if (target.kind == spooler::PrinterTarget::Kind::NetworkPrinter &&
      printer_status::HoldsJobs(last->status.state)) {
    snap.output_error = std::string(kPrinterReports) + last->status.detail;
    const Coded reason = PrinterReports(last->status.state);
    snap.output_error_code = reason.code;
    snap.output_error_params = reason.params;
  }
}

}  // namespace tarnwick::poller
