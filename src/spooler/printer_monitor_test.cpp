/*
 * Checks how outputs map to status targets and when the monitor asks again rather than reusing an
 * answer. The fixture replaces the probe, the queue query and the clock with its own, records each
 * question in `asked`, and lets the tests move time by hand. No test waits or contacts a printer.
 */
#include "spooler/printer_monitor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/stop.h"
#include "spooler/cups.h"
#include "spooler/preview.h"
#include "spooler/tcp.h"

namespace tarnwick::spooler {
namespace {

using namespace std::chrono_literals;

// Never run: the outputs here are only built, not printed on.
class NoRunner : public process::Runner {
 public:
  process::Outcome Run(const process::Command&) override { return {}; }
};

TEST(PrinterMonitor, TargetIsWhereThePrintGoes) {
  config::Config settings;
  settings.windows_printer_name = "Front_Desk";
  NoRunner runner;
  // Port 0 given to the output comes back as 9100, the port the status check must use as well.
  EXPECT_EQ(StatusTargetOf(*NewTCPSpooler("fe80::1", 0), settings),
            (StatusTarget{StatusTarget::Kind::NetworkPrinter, "fe80::1", 9100, ""}));
  EXPECT_EQ(StatusTargetOf(*NewQueueRawSpooler("Front_Desk", runner), settings),
            (StatusTarget{StatusTarget::Kind::Queue, "", 0, "Front_Desk"}));
  EXPECT_EQ(StatusTargetOf(*NewQueueDocumentSpooler("Front_Desk", runner), settings).kind,
            StatusTarget::Kind::Queue);
  // The settings still name a queue here, yet the output's type decides, so a preview has no
  // target.
  EXPECT_EQ(StatusTargetOf(*NewPreviewSpooler(), settings), StatusTarget{});
}

// The monitor's callbacks capture this fixture by pointer, so it must outlive the monitor and must
// not be moved after Make().
struct Fixture {
  std::vector<std::string> asked;
  std::chrono::steady_clock::time_point now{};
  // Held as a Result so a test can swap the answer for a failure midway.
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
  const StatusTarget printer{StatusTarget::Kind::NetworkPrinter, "127.0.0.1", 9100, ""};
  // Nothing has been checked yet, and Last does not start a check itself.
  EXPECT_FALSE(monitor.Last(printer).has_value());
  ASSERT_TRUE(monitor.BeforeJob(printer).has_value());
  // The clock has not moved, yet the second job asks again, which makes two questions.
  monitor.BeforeJob(printer);
  EXPECT_EQ(f.asked.size(), 2u);
  // 29 s after the last check the idle call reuses the answer; one second later the age reaches 30
  // s and a third question goes out.
  f.now += 29s;
  monitor.WhileIdle(printer);
  EXPECT_EQ(f.asked.size(), 2u);
  f.now += 1s;
  EXPECT_EQ(monitor.WhileIdle(printer)->status.state, PrinterState::Ready);
  EXPECT_EQ(f.asked.size(), 3u);
  EXPECT_EQ(monitor.Last(printer)->status.state, PrinterState::Ready);
}

TEST(PrinterMonitor, QueueStateIsReusedFor30s) {
  Fixture f;
  auto monitor = f.Make();
  const StatusTarget queue{StatusTarget::Kind::Queue, "", 0, "Front_Desk"};
  EXPECT_EQ(monitor.WhileIdle(queue)->status,
            (PrinterStatus{PrinterState::Paused, "queue paused"}));
  // At 10 s both calls reuse the first answer, the one before a job included, so one question is
  // recorded.
  f.now += 10s;
  monitor.BeforeJob(queue);
  monitor.WhileIdle(queue);
  EXPECT_EQ(f.asked, std::vector<std::string>{"Front_Desk"});
  // 10 s + 20 s reaches the 30 s limit, so the changed answer is fetched now.
  f.now += 20s;
  f.queue_answer = Fail("CUPS queue \"Front_Desk\" not found");
  EXPECT_EQ(monitor.BeforeJob(queue)->status,
            (PrinterStatus{PrinterState::Unknown, "CUPS queue \"Front_Desk\" not found"}));
  // The failure has replaced the earlier Paused answer; Last does not fall back to the last
  // successful one.
  EXPECT_EQ(monitor.Last(queue)->status.state, PrinterState::Unknown);
}

TEST(PrinterMonitor, NoTargetIsNeverChecked) {
  Fixture f;
  auto monitor = f.Make();
  EXPECT_FALSE(monitor.BeforeJob(StatusTarget{}).has_value());
  EXPECT_FALSE(monitor.WhileIdle(StatusTarget{}).has_value());
  EXPECT_FALSE(monitor.Last(StatusTarget{}).has_value());
  EXPECT_TRUE(f.asked.empty());
}

}  // namespace
}  // namespace tarnwick::spooler
