/*
 * Checks MapQueueState through a table, without a scheduler. Each row gives a queue's attributes
 * and the state and detail text they must map to. Single causes come first, then rows with several
 * at once that fix which one wins.
 */
#include "printer_status/cups_queue_state.h"

#include <gtest/gtest.h>

namespace tarnwick::printer_status {
namespace {

// A suffix alone does not decide: `media-empty-report` is still paper out, since that test looks
// at the start of the keyword. `toner-low-warning` is no fault because it neither ends in `-error`
// nor is a listed bare fault, and `connecting-to-device` passes for the same reason.
TEST(CupsQueueState, MapsStateAndReasons) {
  struct Case {
    const char* name;
    QueueAttributes queue;
    PrinterState state;
    const char* detail;
  };
  // The attributes are given in member order: state, reasons, message, accepting. In the row where
  // paper beats the rest, `media-empty` is the last reason, yet it wins: the mapping reads the
  // whole list before choosing, so the order of reasons counts only between two of the same kind.
  // The detail quotes the full keyword, suffix included, and a message is trimmed before it
  // follows the colon.
  const Case kCases[] = {
      {"idle", {3, {}, "", true}, PrinterState::Ready, "ready"},
      {"printing", {4, {}, "", true}, PrinterState::Ready, "ready (printing)"},
      {"warnings only",
       {3, {"toner-low-warning", "cups-missing-filter-warning"}, "", true},
       PrinterState::Ready,
       "ready"},
      {"connecting is no fault",
       {4, {"connecting-to-device"}, "", true},
       PrinterState::Ready,
       "ready (printing)"},
      {"stopped by cupsdisable", {5, {"paused"}, "", true}, PrinterState::Paused, "queue paused"},
      {"stopped with a message",
       {5, {"paused"}, "  Stopped by the shop  ", true},
       PrinterState::Paused,
       "queue paused: Stopped by the shop"},
      {"stopped, no reason", {5, {}, "", true}, PrinterState::Paused, "queue paused"},
      {"rejecting jobs", {3, {}, "", false}, PrinterState::Paused, "queue rejects jobs"},
      {"hold new jobs", {3, {"hold-new-jobs"}, "", true}, PrinterState::Paused, "queue paused"},
      {"media empty",
       {3, {"media-empty-error"}, "", true},
       PrinterState::PaperOut,
       "paper out (media-empty-error)"},
      {"media empty report",
       {4, {"media-empty-report"}, "", true},
       PrinterState::PaperOut,
       "paper out (media-empty-report)"},
      {"media needed",
       {4, {"media-needed-warning"}, "", true},
       PrinterState::PaperOut,
       "paper out (media-needed-warning)"},
      {"offline report",
       {4, {"offline-report"}, "The printer is not responding.", true},
       PrinterState::Offline,
       "offline (offline-report): The printer is not responding."},
      {"shutdown", {5, {"shutdown"}, "", true}, PrinterState::Offline, "offline (shutdown)"},
      {"an error reason",
       {5, {"media-jam-error"}, "", true},
       PrinterState::Error,
       "error (media-jam-error)"},
      {"a bare hardware fault",
       {5, {"cover-open"}, "", true},
       PrinterState::Error,
       "error (cover-open)"},
      {"other is no fault", {3, {"other"}, "", true}, PrinterState::Ready, "ready"},
      // Several at once: paper out, then error, then offline, then paused.
      {"paper beats the rest",
       {5, {"paused", "offline-report", "door-open-error", "media-empty"}, "", true},
       PrinterState::PaperOut,
       "paper out (media-empty)"},
      {"error beats offline",
       {5, {"offline-report", "toner-empty-error", "paused"}, "", true},
       PrinterState::Error,
       "error (toner-empty-error)"},
      {"offline beats paused",
       {5, {"paused", "offline-report"}, "", true},
       PrinterState::Offline,
       "offline (offline-report)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const PrinterStatus s = MapQueueState(c.queue);
    // Compared as words, so a failure prints `paused` or `offline` rather than a bare enum value.
    EXPECT_EQ(StateWord(s.state), StateWord(c.state));
    // The detail also tells apart two causes of the same state: a stopped queue reads `queue
    // paused`, one that refuses jobs `queue rejects jobs`.
    EXPECT_EQ(s.detail, c.detail);
  }
}

}  // namespace
}  // namespace tarnwick::printer_status
