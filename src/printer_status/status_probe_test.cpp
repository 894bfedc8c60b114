#include "printer_status/status_probe.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>

#include "base/thread.h"
#include "platform/descriptors.h"
#include "testing/loopback.h"
#include "testing/status_printer.h"

namespace tarnwick::printer_status {
namespace {

using namespace std::chrono_literals;
using testing::StatusPrinter;

// Under the sanitizers on a slow machine a loopback round trip can take far longer than 500 ms;
// tests that expect an answer allow more, and those that expect none keep it short.
constexpr auto kAnswerDeadline = 5s;

TEST(StatusProbe, DecodesWhatThePrinterAnswers) {
  struct Case {
    const char* name;
    testing::StatusAnswers answers;
    PrinterState state;
  };
  const Case kCases[] = {
      {"ready", testing::kStatusReady, PrinterState::Ready},
      {"paper out", testing::kStatusPaperOut, PrinterState::PaperOut},
      {"cover open", testing::kStatusCoverOpen, PrinterState::CoverOpen},
      {"near end", testing::kStatusNearEnd, PrinterState::PaperNearEnd},
      {"offline", testing::kStatusOffline, PrinterState::Offline},
      {"error", testing::kStatusError, PrinterState::Error},
  };
  StatusPrinter printer;
  ASSERT_GT(printer.Port(), 0);
  std::size_t checks = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    printer.SetAnswers(c.answers);
    const PrinterStatus s = ProbePrinterStatus("127.0.0.1", printer.Port(), kAnswerDeadline);
    EXPECT_EQ(StateWord(s.state), StateWord(c.state)) << s.detail;
    // One connection of its own per check, carrying nothing but the three requests.
    EXPECT_TRUE(printer.WaitForStatusChecks(++checks));
  }
  EXPECT_TRUE(printer.Jobs().empty());
  EXPECT_EQ(printer.History(), std::string(checks, 's'));
}

TEST(StatusProbe, AnswersSpreadOverSeveralReads) {
  StatusPrinter printer(testing::kStatusCoverOpen);
  printer.SetAnswerDelay(30ms);
  const PrinterStatus s = ProbePrinterStatus("127.0.0.1", printer.Port(), kAnswerDeadline);
  EXPECT_EQ(s.state, PrinterState::CoverOpen) << s.detail;
}

TEST(StatusProbe, SilentPrinterIsUnknownAtTheDeadline) {
  StatusPrinter printer(testing::kStatusSilent);
  const PrinterStatus s = ProbePrinterStatus("127.0.0.1", printer.Port(), 200ms);
  EXPECT_EQ(s, (PrinterStatus{PrinterState::Unknown, "no status answer within 200ms"}));
  // The check still counts as one status connection and sends no job.
  EXPECT_TRUE(printer.WaitForStatusChecks(1));
  EXPECT_TRUE(printer.Jobs().empty());
}

TEST(StatusProbe, PartialAnswersDecideAtTheDeadline) {
  // An older printer that knows DLE EOT 1 and 2 but not 4. The two answers must come before the
  // deadline that ends the wait for the third, however busy the machine.
  StatusPrinter printer(testing::StatusAnswers{0x1e, 0x16, std::nullopt});
  const PrinterStatus s = ProbePrinterStatus("127.0.0.1", printer.Port(), 2s);
  EXPECT_EQ(s.state, PrinterState::CoverOpen) << s.detail;
}

TEST(StatusProbe, RefusedConnectionIsUnreachable) {
  const int port = testing::FreePort();
  const PrinterStatus s = ProbePrinterStatus("127.0.0.1", port);
  EXPECT_EQ(s.state, PrinterState::Unreachable);
  EXPECT_EQ(s.detail, "status connection failed: dial tcp 127.0.0.1:" + std::to_string(port) +
                          ": connect: connection refused");
}

TEST(StatusProbe, PrinterClosingWithoutAnswerIsUnknown) {
  testing::Listener listener;
  ASSERT_NE(listener.Fd(), platform::kNoSocket);
  Thread closer([&] {
    const platform::SocketHandle conn = platform::AcceptConnection(listener.Fd());
    if (conn != platform::kNoSocket) testing::CloseSocket(conn);
  });
  const PrinterStatus s = ProbePrinterStatus("127.0.0.1", listener.Port(), kAnswerDeadline);
  EXPECT_EQ(s.state, PrinterState::Unknown);
  // The close may come before or after the requests were written.
  EXPECT_TRUE(s.detail == "printer closed the status connection without an answer" ||
              s.detail == "status request could not be sent")
      << s.detail;
}

TEST(StatusProbe, StopEndsTheWaitAtOnce) {
  StatusPrinter printer(testing::kStatusSilent);
  StopSource stop;
  auto probe = std::async(std::launch::async, [&] {
    return ProbePrinterStatus("127.0.0.1", printer.Port(), 60s, stop.get_token());
  });
  std::this_thread::sleep_for(50ms);  // let the probe reach its read
  stop.request_stop();
  // Far below the 60 s deadline: the stop, not the deadline, ended it.
  ASSERT_EQ(probe.wait_for(20s), std::future_status::ready);
  EXPECT_EQ(probe.get(), (PrinterStatus{PrinterState::Unknown, "status check canceled"}));
}

}  // namespace
}  // namespace tarnwick::printer_status
