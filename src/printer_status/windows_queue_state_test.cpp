/*
 * Checks the mapping from queue bits to state word and detail text with a table of cases. Rows
 * that set several bits fix the priority between states, so reordering the tests in
 * MapWindowsQueueState shows up here.
 */
#include "printer_status/windows_queue_state.h"

#include <gtest/gtest.h>

namespace tarnwick::printer_status {
namespace {

using namespace windows_bits;

// The last row sets 0x02000000 and 0x20, which have no constant in windows_bits, and expects them
// to be ignored rather than reported as a fault.
TEST(WindowsQueueState, MapsStatusBitsToStateWords) {
  struct Case {
    const char* name;
    WindowsQueueAttributes queue;
    std::string_view word;
    std::string detail;
  } const cases[] = {
      {"idle", {0, 0}, "ready", "ready"},
      {"printing", {kPrinting | kBusy, 0}, "ready", "ready (printing)"},
      {"paused", {kPaused, 0}, "paused", "queue paused"},
      {"being deleted", {kPendingDeletion, 0}, "paused", "queue being deleted"},
      {"paper out wins over everything",
       {kPaperOut | kError | kOffline | kPaused, 0},
       "paper_out",
       "paper out"},
      {"a named fault with the error bit", {kError | kPaperJam, 0}, "error", "error (paper jam)"},
      {"a named fault alone", {kDoorOpen, 0}, "error", "error (door open)"},
      {"the error bit alone", {kError, 0}, "error", "error"},
      {"error before offline and paused",
       {kNoToner | kOffline | kPaused, 0},
       "error",
       "error (no toner)"},
      {"offline", {kOffline, 0}, "offline", "offline"},
      {"offline before paused", {kOffline | kPaused, 0}, "offline", "offline"},
      {"not available", {kNotAvailable, 0}, "offline", "offline (not available)"},
      {"used offline", {0, kWorkOffline}, "offline", "offline (used offline)"},
      {"unknown bits are ready", {0x02000000 | 0x20, 0}, "ready", "ready"},
  };
  for (const auto& c : cases) {
    // Adds the row's name to a failure message, since the rows share the same two expectations.
    SCOPED_TRACE(c.name);
    const PrinterStatus s = MapWindowsQueueState(c.queue);
    // Compares the word, not the enum value, so StateWord is covered as well.
    EXPECT_EQ(StateWord(s.state), c.word);
    EXPECT_EQ(s.detail, c.detail);
  }
}

}  // namespace
}  // namespace tarnwick::printer_status
