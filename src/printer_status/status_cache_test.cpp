/*
 * Checks when PrinterStatusCache probes again, what it remembers and what it drops. A scripted
 * probe and a manual steady clock let minutes pass at once; the number of recorded requests shows
 * whether a result was reused. The wall-clock time inside a result is still real.
 */
#include "printer_status/status_cache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/stop.h"

namespace tarnwick::printer_status {
namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

// A probe that answers from a script and records whom it asked, and a clock moved by hand.
struct Fixture {
  // Read at each probe, so a test can change the printer's answer between checks. The callbacks
  // hold the fixture's address, so it must outlive the cache.
  PrinterStatus next{PrinterState::Ready, "ready"};
  std::vector<std::string> asked;
  Steady::time_point now{};

  PrinterStatusCache Make() {
    return PrinterStatusCache(
        [this](std::string_view host, std::int64_t port, StopToken) {
          asked.push_back(std::string(host) + ":" + std::to_string(port));
          return next;
        },
        [this] { return now; }, 5min);
  }
};

TEST(PrinterStatusCache, AnsweringPrinterIsAskedEveryTime) {
  Fixture f;
  auto cache = f.Make();
  EXPECT_FALSE(cache.Last("10.0.0.7", 9100).has_value());
  EXPECT_EQ(cache.Check("10.0.0.7", 9100).status.state, PrinterState::Ready);
  // The clock has not moved, yet the new answer is seen: an answering printer's result is not
  // reused unless the caller passes a reuse time.
  f.next = {PrinterState::PaperOut, "paper out"};
  EXPECT_EQ(cache.Check("10.0.0.7", 9100).status.state, PrinterState::PaperOut);
  EXPECT_EQ(f.asked.size(), 2u);
  ASSERT_TRUE(cache.Last("10.0.0.7", 9100).has_value());
  EXPECT_EQ(cache.Last("10.0.0.7", 9100)->status, f.next);
}

TEST(PrinterStatusCache, SilentOrUnreachablePrinterIsRememberedForAWhile) {
  for (const PrinterState silent : {PrinterState::Unknown, PrinterState::Unreachable}) {
    SCOPED_TRACE(StateWord(silent));
    Fixture f;
    auto cache = f.Make();
    f.next = {silent, "no answer"};
    const CheckedStatus first = cache.Check("10.0.0.7", 9100);
    // Four minutes is below the fixture's 5 minute memory, so the silent result is returned as it
    // was.
    f.now += 4min;
    const CheckedStatus again = cache.Check("10.0.0.7", 9100);
    EXPECT_EQ(f.asked.size(), 1u);  // the second job did not wait for the deadline again
    EXPECT_EQ(again.status, first.status);
    EXPECT_EQ(again.checked, first.checked);  // the time it was really asked
    // Another port of the same host is another printer.
    cache.Check("10.0.0.7", 9101);
    EXPECT_EQ(f.asked.size(), 2u);
    // The first result is now exactly 5 minutes old, which ends the memory. The recovered printer
    // is asked again, making three requests with the one to port 9101.
    f.now += 1min;
    f.next = {PrinterState::Ready, "ready"};
    EXPECT_EQ(cache.Check("10.0.0.7", 9100).status.state, PrinterState::Ready);
    EXPECT_EQ(f.asked.size(), 3u);
  }
}

TEST(PrinterStatusCache, IdleCheckReusesAFreshResult) {
  Fixture f;
  auto cache = f.Make();
  cache.Check("printer.local", 9100);
  f.now += 29s;
  // An age of 29 s is under the 30 s reuse time; one second later the age equals it and the
  // printer is asked.
  cache.Check("printer.local", 9100, {}, 30s);
  EXPECT_EQ(f.asked.size(), 1u);
  f.now += 1s;
  cache.Check("printer.local", 9100, {}, 30s);
  EXPECT_EQ(f.asked.size(), 2u);
  cache.Check("printer.local", 9100);  // before a job: always asked
  EXPECT_EQ(f.asked.size(), 3u);
}

TEST(PrinterStatusCache, CanceledCheckIsNotKept) {
  Fixture f;
  auto cache = f.Make();
  f.next = {PrinterState::Unknown, "status check canceled"};
  StopSource stop;
  // The stop is requested before the check. The fake probe ignores its token and still runs, so
  // this tests what the cache does with the result afterwards.
  stop.request_stop();
  EXPECT_EQ(cache.Check("fe80::1", 9100, stop.get_token()).status, f.next);
  EXPECT_FALSE(cache.Last("fe80::1", 9100).has_value());
  // Had the canceled Unknown been kept, the silent memory would return it here instead of asking
  // the printer.
  f.next = {PrinterState::Ready, "ready"};
  EXPECT_EQ(cache.Check("fe80::1", 9100).status.state, PrinterState::Ready);
  EXPECT_EQ(f.asked.size(), 2u);
}

TEST(PrinterStatusCache, KeepsABoundedNumberOfPrinters) {
  Fixture f;
  auto cache = f.Make();
  // The clock moves on for each address, so the ages differ and the order of eviction is fixed.
  // With 16 places, addresses 25 to 40 remain at the end.
  for (int i = 1; i <= 40; ++i) {
    f.now += 1s;
    cache.Check("10.0.0." + std::to_string(i), 9100);
  }
  EXPECT_FALSE(cache.Last("10.0.0.1", 9100).has_value());  // the oldest went first
  EXPECT_TRUE(cache.Last("10.0.0.40", 9100).has_value());
}

}  // namespace
}  // namespace tarnwick::printer_status
