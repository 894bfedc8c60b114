// The printer behind the output: asked before each job and test print, and now and then while
// idle; a network printer that reports a stop holds the jobs, a CUPS queue is only shown.
#include <mutex>

#include "base/log.h"
#include "poller/poller.h"

namespace tarnwick::poller {

std::optional<std::string> Poller::printerStopCause(std::stop_token stop,
                                                    const spooler::Spooler& output,
                                                    const config::Config& settings) {
  const spooler::StatusTarget target = spooler::StatusTargetOf(output, settings);
  const auto checked = printerMonitor_.BeforeJob(target, stop);
  // CUPS keeps the jobs of a stopped queue itself.
  if (!checked || target.kind != spooler::StatusTarget::Kind::NetworkPrinter) return std::nullopt;
  const spooler::PrinterStatus& s = checked->status;
  if (spooler::HoldsJobs(s.state)) return std::string(kPrinterReports) + s.detail;
  if (s.state == spooler::PrinterState::PaperNearEnd) {
    if (!nearEndNoted_.exchange(true)) {
      addActivity(Level::Warn, "", "", "Printer reports: paper near end; jobs still print");
    }
  } else if (s.state == spooler::PrinterState::Ready) {
    nearEndNoted_ = false;
  }
  return std::nullopt;
}

void Poller::watchPrinterWhileIdle(std::stop_token stop, const config::Config& settings) {
  const auto output = spoolerFactory_(settings);
  if (!output || !*output) return;
  const auto before = printerMonitor_.Last(spooler::StatusTargetOf(**output, settings));
  const auto now =
      printerMonitor_.WhileIdle(spooler::StatusTargetOf(**output, settings), std::move(stop));
  if (now && (!before || before->status.state != now->status.state)) {
    log::Printf("[PRINTER] {}: {}", (*output)->Name(), now->status.detail);
  }
}

void Poller::fillPrinterStatus(StatusSnapshot& snap, const spooler::Spooler& output,
                               const config::Config& settings) const {
  const spooler::StatusTarget target = spooler::StatusTargetOf(output, settings);
  const auto last = printerMonitor_.Last(target);
  if (!last) return;
  snap.PrinterState = std::string(spooler::StateWord(last->status.state));
  snap.PrinterDetail = last->status.detail;
  snap.PrinterCheckedUTC = FormatUTC(last->checked);
  if (target.kind == spooler::StatusTarget::Kind::NetworkPrinter &&
      spooler::HoldsJobs(last->status.state)) {
    snap.OutputError = std::string(kPrinterReports) + last->status.detail;
  }
}

}  // namespace tarnwick::poller
