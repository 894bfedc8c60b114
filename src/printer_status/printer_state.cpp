/*
 * Turns a printer state into its API word and decides whether that state holds jobs. Both are pure
 * functions of the enum value.
 */
#include "printer_status/printer_state.h"

namespace tarnwick::printer_status {

std::string_view StateWord(PrinterState state) {
  switch (state) {
    case PrinterState::None:
      return "";
    case PrinterState::Ready:
      return "ready";
    case PrinterState::PaperNearEnd:
      return "paper_near_end";
    case PrinterState::PaperOut:
      return "paper_out";
    case PrinterState::CoverOpen:
      return "cover_open";
    case PrinterState::Offline:
      return "offline";
    case PrinterState::Error:
      return "error";
    case PrinterState::Paused:
      return "paused";
    case PrinterState::Unreachable:
      return "unreachable";
    case PrinterState::Unknown:
      return "unknown";
  }
  // Reached only by a value outside the enumerators. With no default case, compilers can warn when
  // a new state lacks a word.
  return "";
}

bool HoldsJobs(PrinterState state) {
  // Unreachable and Unknown give false, so a printer that cannot report its state does not hold
  // jobs for that.
  return state == PrinterState::PaperOut || state == PrinterState::CoverOpen ||
         state == PrinterState::Offline || state == PrinterState::Error;
}

}  // namespace tarnwick::printer_status
