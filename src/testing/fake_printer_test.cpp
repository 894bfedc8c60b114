/*
 * Drives FakePrinter over real loopback connections, and checks the Listener and FreePort helpers
 * it builds on. A job is stored on the printer's own thread after the sender closes, so the tests
 * wait with Job or WaitForJobs before they compare.
 */
#include "testing/fake_printer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace tarnwick::testing {
namespace {

using std::chrono::milliseconds;

// Connects, sends `bytes` in one go and closes.
void SendJob(int port, const std::string& bytes) {
  const SocketHandle sock = ConnectLoopback(port);
  // A failed ASSERT leaves only this helper, not the test that called it.
  ASSERT_NE(sock, platform::kNoSocket);
  EXPECT_EQ(WriteSocket(sock, bytes.data(), bytes.size()), static_cast<long>(bytes.size()));
  CloseSocket(sock);
}

TEST(FakePrinter, EachConnectionIsOneJobInArrivalOrder) {
  const FakePrinter printer;
  ASSERT_GT(printer.Port(), 0);
  EXPECT_FALSE(printer.Job(0, milliseconds(20)).has_value());
  // The length is given because the constructor would otherwise stop at the NUL: 2 + 3 + 1 + 1 = 7
  // bytes.
  const std::string ticket("\x1b@one\0\xff", 7);  // ESC @ (initialise), text, a NUL, a high byte
  SendJob(printer.Port(), ticket);
  EXPECT_EQ(printer.Job(0), ticket);
  SendJob(printer.Port(), "two");
  ASSERT_TRUE(printer.WaitForJobs(2));
  EXPECT_EQ(printer.Jobs(), (std::vector<std::string>{ticket, "two"}));
  EXPECT_FALSE(printer.WaitForJobs(3, milliseconds(20)));
}

TEST(Loopback, ListenerAndFreePortAreOnLoopback) {
  const Listener listener;
  ASSERT_NE(listener.Fd(), platform::kNoSocket);
  EXPECT_GT(listener.Port(), 0);
  const int free = FreePort();
  EXPECT_NE(free, listener.Port()) << "the port in use is not handed out";
  EXPECT_LT(free, 32768) << "a port the system could hand to another connection meanwhile";
}

}  // namespace
}  // namespace tarnwick::testing
