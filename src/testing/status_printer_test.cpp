#include "testing/status_printer.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnwick::testing {
namespace {

// Sends `bytes` on a connection of its own, reads `answers` bytes back, then closes.
std::string Exchange(int port, const std::string& bytes, std::size_t answers) {
  const SocketHandle sock = ConnectLoopback(port);
  if (sock == platform::kNoSocket) return "connect failed";
  WriteSocket(sock, bytes.data(), bytes.size());
  std::string got;
  char buf[16];
  while (got.size() < answers) {
    const long n = ReadSocket(sock, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  CloseSocket(sock);
  return got;
}

TEST(StatusPrinter, AnswersRequestsAndKeepsJobsWhole) {
  StatusPrinter printer(kStatusPaperOut);
  ASSERT_GT(printer.Port(), 0);
  EXPECT_EQ(Exchange(printer.Port(), std::string("\x10\x04\x01\x10\x04\x02\x10\x04\x04", 9), 3),
            "\x1e\x32\x7e");
  ASSERT_TRUE(printer.WaitForStatusChecks(1));

  // A job whose bytes hold a status request is still one job, kept byte for byte.
  const std::string job("\x1b@abc\x10\x04\x01xyz\x1dV\x42\x00", 14);
  EXPECT_EQ(Exchange(printer.Port(), job, 1), "\x1e");
  ASSERT_TRUE(printer.WaitForJobs(1));
  EXPECT_EQ(printer.Jobs(), std::vector<std::string>{job});

  printer.SetAnswers(kStatusSilent);
  EXPECT_EQ(Exchange(printer.Port(), std::string("\x10\x04\x01", 3), 0), "");
  ASSERT_TRUE(printer.WaitForStatusChecks(2));
  EXPECT_EQ(printer.History(), "sjs");
}

}  // namespace
}  // namespace tarnwick::testing
