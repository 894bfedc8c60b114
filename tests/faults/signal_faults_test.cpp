// SIGTERM while the agent is busy: a job print stuck on a printer that stopped reading, or a poll
// stuck on a silent store together with a test print stuck connecting. The agent must still end
// in order (status 0) within 2.5 seconds: a stop waits 2 s at most for web requests and does not
// wait for the poll loop at all.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <iostream>
#include <random>
#include <string>

#include "base/base64.h"
#include "platform/descriptors.h"
#include "support/agent_run.h"
#include "support/fake_store.h"
#include "support/scripted_printer.h"
#include "support/sockets.h"

namespace tarnwick::faults {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kStopWithin = 2500ms;
constexpr std::string_view kShutdownLine =
    "Received terminated, shutting down Tarnwick Local Agent...";

// SIGTERM now; how long until the process had ended and with what status.
std::pair<int, std::chrono::milliseconds> Terminate(AgentRun& agent) {
  const auto sent = Clock::now();
  const int status = agent.Stop(5s);
  return {status, std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent)};
}

TEST(SignalFaults, SigtermDuringAJobPrintEndsInOrderAtOnce) {
  TempDir dir;
  AgentRun agent(dir);
  ScriptedPrinter printer({{.kind = PrinterBehaviour::Kind::StopReading}});
  ASSERT_TRUE(printer.Listening());
  std::string payload(1 << 20, '\0');
  std::mt19937 rng(3);
  for (char& c : payload) c = static_cast<char>(rng() & 0xff);
  FakeStore store(PollReplyWith(json::Value::array(), "Signals"));
  ASSERT_TRUE(store.Listening());
  store.Script({PollReplyWith(json::Value::array({{{"job_token", "stuck-1"},
                                                   {"order_number", "1"},
                                                   {"escpos_base64", base64::Encode(payload)}}}),
                              "Signals")});
  agent.Start(PairedSettings(store.URL(), printer.Port()));
  ASSERT_TRUE(integration::WaitUntil([&] { return printer.Connections() >= 1; })) << agent.Log();
  std::this_thread::sleep_for(300ms);  // well inside the 8-second write

  const auto [status, took] = Terminate(agent);
  EXPECT_EQ(status, 0) << agent.Output();
  EXPECT_LE(took, kStopWithin);
  EXPECT_NE(agent.Log().find(kShutdownLine), std::string::npos) << agent.Log();
  EXPECT_TRUE(store.Acks().empty()) << "the cut-off job is neither printed nor failed";
  std::cout << "stop with a job print in flight took " << took.count() << " ms\n";
}

TEST(SignalFaults, SigtermDuringAPollAndATestPrintEndsInOrderWithinTheShutdownDeadline) {
  TempDir dir;
  AgentRun agent(dir);
  // A printer whose accept queue is full: the agent's connect waits for its 8-second limit.
  int port = 0;
  const int listener = ListenLoopback(port, 0, 0, /*backlog=*/0);
  ASSERT_GE(listener, 0);
  const int filler = platform::OpenSocket(AF_INET, SOCK_STREAM);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(filler, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

  FakeStore store(StoreReply{.kind = StoreReply::Kind::Hang, .body = ""});
  ASSERT_TRUE(store.Listening());
  agent.Start(PairedSettings(store.URL(), port));
  ASSERT_TRUE(agent.WaitForWebUI()) << agent.Log();
  ASSERT_TRUE(integration::WaitUntil([&] { return store.Polls() >= 1; })) << agent.Log();

  auto test_print =
      std::async(std::launch::async, [&] { return agent.Post("/api/test-print", "", 15s); });
  std::this_thread::sleep_for(500ms);  // the request is connecting to the printer now

  const auto [status, took] = Terminate(agent);
  EXPECT_EQ(status, 0) << agent.Output();
  EXPECT_LE(took, kStopWithin);
  // The stop waited for the test print's request, so it was still in flight.
  EXPECT_GE(took, 1500ms);
  EXPECT_NE(agent.Log().find(kShutdownLine), std::string::npos) << agent.Log();
  EXPECT_NE(test_print.get().status, 200);
  std::cout << "stop with a poll and a test print in flight took " << took.count() << " ms\n";
  ::close(filler);
  ::close(listener);
}

}  // namespace
}  // namespace tarnwick::faults
