#include "testing/fake_printer.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "platform/descriptors.h"

namespace tarnwick::testing {
namespace {

using std::chrono::milliseconds;

// Connects, sends `bytes` in one go and closes.
void SendJob(int port, const std::string& bytes) {
  const int fd = platform::OpenSocket(AF_INET, SOCK_STREAM);
  const sockaddr_in addr = LoopbackAddress(port);
  ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(bytes.size()));
  ::close(fd);
}

TEST(FakePrinter, EachConnectionIsOneJobInArrivalOrder) {
  const FakePrinter printer;
  ASSERT_GT(printer.Port(), 0);
  EXPECT_FALSE(printer.Job(0, milliseconds(20)).has_value());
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
  ASSERT_GE(listener.Fd(), 0);
  EXPECT_GT(listener.Port(), 0);
  EXPECT_NE(FreePort(), listener.Port()) << "the port in use is not handed out";
}

}  // namespace
}  // namespace tarnwick::testing
