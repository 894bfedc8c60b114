// printer-state-reasons keywords (RFC 8011 5.4.12, PWG 5100.9) end in "-report", "-warning" or
// "-error"; a keyword without a suffix is an error by that rule, but CUPS also uses bare words
// for its own states ("paused", "none", "other"), so only well-known hardware faults count then.
#include "printer_status/cups_queue_state.h"

#include <algorithm>
#include <array>
#include <optional>

#include "base/text.h"

namespace tarnwick::printer_status {
namespace {

constexpr int kStopped = 5;  // IPP_PSTATE_STOPPED

enum class Severity { Report, Warning, Error };

struct Reason {
  std::string_view base;  // without its severity suffix
  Severity severity;
};

Reason SplitReason(std::string_view keyword) {
  for (const auto& [suffix, severity] : {std::pair{std::string_view("-report"), Severity::Report},
                                         std::pair{std::string_view("-warning"), Severity::Warning},
                                         std::pair{std::string_view("-error"), Severity::Error}}) {
    if (keyword.ends_with(suffix))
      return {keyword.substr(0, keyword.size() - suffix.size()), severity};
  }
  return {keyword, Severity::Error};
}

// Bare keywords that name a hardware fault; other bare words are CUPS states.
constexpr std::array<std::string_view, 8> kBareFaults = {
    "media-jam",   "cover-open",          "door-open",        "interlock-open",
    "toner-empty", "marker-supply-empty", "output-area-full", "input-tray-missing"};

bool IsPaperOut(const Reason& r) {
  return r.base.starts_with("media-empty") || r.base.starts_with("media-needed");
}
bool IsOffline(const Reason& r) { return r.base.starts_with("offline") || r.base == "shutdown"; }
bool IsPause(std::string_view keyword) {
  return keyword == "paused" || keyword == "hold-new-jobs" || keyword == "moving-to-paused";
}
bool IsFault(std::string_view keyword, const Reason& r) {
  if (IsPaperOut(r) || IsOffline(r) || IsPause(r.base)) return false;
  if (keyword.ends_with("-error")) return true;
  return std::find(kBareFaults.begin(), kBareFaults.end(), keyword) != kBareFaults.end();
}

PrinterStatus WithMessage(PrinterState state, std::string text, std::string_view message) {
  const std::string m = text::Trim(message);
  if (!m.empty()) text += ": " + m;
  return {state, std::move(text)};
}

}  // namespace

PrinterStatus MapQueueState(const QueueAttributes& queue) {
  std::optional<std::string> paper_out, fault, offline;
  bool paused = queue.state == kStopped || !queue.accepting;
  for (const std::string& keyword : queue.reasons) {
    const Reason r = SplitReason(keyword);
    if (!paper_out && IsPaperOut(r)) paper_out = keyword;
    if (!offline && IsOffline(r)) offline = keyword;
    if (!fault && IsFault(keyword, r)) fault = keyword;
    if (IsPause(keyword)) paused = true;
  }
  if (paper_out)
    return WithMessage(PrinterState::PaperOut, "paper out (" + *paper_out + ")", queue.message);
  if (fault) return WithMessage(PrinterState::Error, "error (" + *fault + ")", queue.message);
  if (offline)
    return WithMessage(PrinterState::Offline, "offline (" + *offline + ")", queue.message);
  if (paused) {
    return WithMessage(PrinterState::Paused,
                       queue.accepting ? "queue paused" : "queue rejects jobs", queue.message);
  }
  return {PrinterState::Ready, queue.state == 4 ? "ready (printing)" : "ready"};
}

}  // namespace tarnwick::printer_status
