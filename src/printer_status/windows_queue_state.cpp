/*
 * Reduces a print queue's status and attribute bits to one state and a detail text. Several bits
 * can be set at once, so the order of the tests is the priority: the first match returns and hides
 * the rest. Tables of named bits supply the reason that is added in parentheses.
 */
#include "printer_status/windows_queue_state.h"

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tarnwick::printer_status {
namespace {

using namespace windows_bits;

// `words` is a view; the tables here fill it from string literals, which never expire.
struct Named {
  std::uint32_t bit;
  std::string_view words;
};

// The words of the first bit of `table` that is set.
std::optional<std::string_view> FirstSet(std::uint32_t bits, std::initializer_list<Named> table) {
  // Table order decides, not bit value: kPaperJam | kDoorOpen gives "paper jam".
  for (const Named& n : table) {
    if (bits & n.bit) return n.words;
  }
  return std::nullopt;
}

// "error" with "paper jam" becomes "error (paper jam)"; an empty `why` adds no parentheses.
PrinterStatus With(PrinterState state, std::string_view what, std::string_view why) {
  std::string detail(what);
  if (!why.empty()) detail += " (" + std::string(why) + ")";
  return {state, std::move(detail)};
}

}  // namespace

PrinterStatus MapWindowsQueueState(const WindowsQueueAttributes& queue) {
  const std::uint32_t s = queue.status;
  if (s & kPaperOut) return {PrinterState::PaperOut, "paper out"};
  // Runs before the plain kError test, so that a fault's name is not lost when both bits are set.
  if (const auto fault = FirstSet(s, {{kPaperJam, "paper jam"},
                                      {kPaperProblem, "paper problem"},
                                      {kNoToner, "no toner"},
                                      {kDoorOpen, "door open"},
                                      {kOutputBinFull, "output bin full"},
                                      {kUserIntervention, "needs attention"},
                                      {kOutOfMemory, "out of memory"},
                                      {kPagePunt, "page too complex"}})) {
    return With(PrinterState::Error, "error", *fault);
  }
  if (s & kError) return {PrinterState::Error, "error"};
  // The empty text for kOffline still counts as found, so the detail is plain "offline".
  if (const auto off = FirstSet(s, {{kOffline, ""},
                                    {kNotAvailable, "not available"},
                                    {kServerUnknown, "print server unknown"}})) {
    return With(PrinterState::Offline, "offline", *off);
  }
  // Must read `attributes`: the same value, 0x400, means kPrinting in `status`.
  if (queue.attributes & kWorkOffline)
    return With(PrinterState::Offline, "offline", "used offline");
  if (s & kPaused) return {PrinterState::Paused, "queue paused"};
  if (s & kPendingDeletion) return {PrinterState::Paused, "queue being deleted"};
  if (s & (kPrinting | kProcessing | kBusy)) return {PrinterState::Ready, "ready (printing)"};
  // Bits that no test above names end here too.
  return {PrinterState::Ready, "ready"};
}

}  // namespace tarnwick::printer_status
