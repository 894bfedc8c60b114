// What a printer or print queue reports about itself, as the status and the job hold see it: one
// state word and a line for people. Network printers answer ESC/POS real-time status requests;
// CUPS queues report their state and reasons.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace tarnwick::printer_status {

enum class PrinterState {
  None,  // no printer behind the output, or never checked
  Ready,
  PaperNearEnd,  // prints; the roll is running low
  PaperOut,
  CoverOpen,
  Offline,
  Error,
  Paused,       // a stopped CUPS queue (CUPS keeps its jobs)
  Unreachable,  // the status connection failed
  Unknown,      // no valid answer in time: an older or non-ESC/POS printer
};

struct PrinterStatus {
  PrinterState state = PrinterState::None;
  std::string detail;  // for people: "paper out", "status connection failed: ..."

  bool operator==(const PrinterStatus&) const = default;
};

// A status with the wall-clock time it was taken, for the status record.
struct CheckedStatus {
  PrinterStatus status;
  std::chrono::system_clock::time_point checked;
};

// The state's word in the API: "ready", "paper_near_end", ...; "" for None.
std::string_view StateWord(PrinterState state);

// Whether a network printer in this state holds the jobs instead of printing them: paper out,
// cover open, offline and error.
bool HoldsJobs(PrinterState state);

}  // namespace tarnwick::printer_status
