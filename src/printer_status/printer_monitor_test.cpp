/*
 * Drives a PrinterMonitor with fake probes and a hand-moved clock, so no printer or CUPS scheduler
 * is contacted. The fakes append each request to one list, and the tests read its length to tell a
 * fresh check from a reused result. Network targets are recorded as host:port and queue targets by
 * queue name, which also shows which of the two callbacks was chosen.
 */
#include "printer_status/printer_monitor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/stop.h"

namespace tarnwick::printer_status {
namespace {

using namespace std::chrono_literals;

using spooler::PrinterTarget;

// The callbacks from Make capture this fixture by address, so it must outlive the monitor and stay
// where it is. Changing now or queue_answer after Make therefore affects the next call.
struct Fixture {
  std::vector<std::string> asked;
  std::chrono::steady_clock::time_point now{};
  Result<PrinterStatus> queue_answer = PrinterStatus{PrinterState::Paused, "queue paused"};

  PrinterMonitor Make() {
    return PrinterMonitor(
        [this](std::string_view host, std::int64_t port, StopToken) {
          asked.push_back(std::string(host) + ":" + std::to_string(port));
          return PrinterStatus{PrinterState::Ready, "ready"};
        },
        [this](std::string_view queue) {
          asked.push_back(std::string(queue));
          return queue_answer;
        },
        [this] { return now; });
  }
};

TEST(PrinterMonitor, NetworkPrinterIsAskedBeforeEachJobAndEvery30sWhenIdle) {
  Fixture f;
  auto monitor = f.Make();
  const PrinterTarget printer{PrinterTarget::Kind::NetworkPrinter, "127.0.0.1", 9100, ""};
  EXPECT_FALSE(monitor.Last(printer).has_value());
  ASSERT_TRUE(monitor.BeforeJob(printer).has_value());
  // A second job at the same instant asks again: a result of age zero is not reused before a
  // network job.
  monitor.BeforeJob(printer);
  EXPECT_EQ(f.asked.size(), 2u);
  f.now += 29s;
  monitor.WhileIdle(printer);
  EXPECT_EQ(f.asked.size(), 2u);
  // The age is now exactly 30 s, which no longer counts as fresh, so the idle check asks a third
  // time.
  f.now += 1s;
  EXPECT_EQ(monitor.WhileIdle(printer)->status.state, PrinterState::Ready);
  EXPECT_EQ(f.asked.size(), 3u);
  EXPECT_EQ(monitor.Last(printer)->status.state, PrinterState::Ready);
}

TEST(PrinterMonitor, QueueStateIsReusedFor30s) {
  Fixture f;
  auto monitor = f.Make();
  const PrinterTarget queue{PrinterTarget::Kind::Queue, "", 0, "Front_Desk"};
  EXPECT_EQ(monitor.WhileIdle(queue)->status,
            (PrinterStatus{PrinterState::Paused, "queue paused"}));
  // At 10 s both calls reuse the first answer. Unlike a network printer, a queue is not asked anew
  // before each job.
  f.now += 10s;
  monitor.BeforeJob(queue);
  monitor.WhileIdle(queue);
  EXPECT_EQ(f.asked, std::vector<std::string>{"Front_Desk"});
  f.now += 20s;
  // The clock stands at 30 s, so the next call asks again. The failed query comes back as an
  // Unknown status with the error message as its detail, and Last then returns it in place of
  // Paused.
  f.queue_answer = Fail("CUPS queue \"Front_Desk\" not found");
  EXPECT_EQ(monitor.BeforeJob(queue)->status,
            (PrinterStatus{PrinterState::Unknown, "CUPS queue \"Front_Desk\" not found"}));
  EXPECT_EQ(monitor.Last(queue)->status.state, PrinterState::Unknown);
}

TEST(PrinterMonitor, NoTargetIsNeverChecked) {
  Fixture f;
  auto monitor = f.Make();
  EXPECT_FALSE(monitor.BeforeJob(PrinterTarget{}).has_value());
  EXPECT_FALSE(monitor.WhileIdle(PrinterTarget{}).has_value());
  EXPECT_FALSE(monitor.Last(PrinterTarget{}).has_value());
  EXPECT_TRUE(f.asked.empty());
}

}  // namespace
}  // namespace tarnwick::printer_status
