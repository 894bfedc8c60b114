/*
 * Checks how a CUPS query fails when no scheduler answers, telling a refused connection from one
 * that times out. Each test points CUPS_SERVER at an address that cannot serve and HOME at a
 * temporary directory, so the user's own client.conf does not influence the result.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "printer_status/cups_queue_state.h"
#include "printer_status/queue_status.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace tarnwick::printer_status {
namespace {

TEST(QueueStatus, NoSchedulerFailsWithTheQueueName) {
  const testing::TempDir dir("tarnwick-nocups");
  testing::ScopedEnv env;
  // A value that starts with a slash makes libcups use a local socket; this path does not exist,
  // so the connect fails without a network.
  env.Set("CUPS_SERVER", (dir / "no-such.sock").string());
  env.Set("HOME", dir.Str());
  const auto r = QueryQueueStatus("Front Desk");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message,
            "CUPS status of \"Front Desk\" failed: cannot connect to the "
            "scheduler at " +
                (dir / "no-such.sock").string());
}

// No scheduler to ask is a refusal, whichever way the server is named.
TEST(QueueStatus, NoSchedulerIsARefusal) {
  const testing::TempDir dir("tarnwick-nocups");
  // Covers a missing socket file and a TCP port where no listener is expected. Both should fail
  // well inside the 2000 ms limit, which is what makes them Refused.
  for (const std::string& server : {(dir / "no-such.sock").string(), std::string("127.0.0.1:1")}) {
    SCOPED_TRACE(server);
    testing::ScopedEnv env;
    env.Set("CUPS_SERVER", server);
    env.Set("HOME", dir.Str());
    const auto r = QueryQueueAttributes("Front Desk", std::chrono::milliseconds(2000));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind, ErrorKind::Refused) << r.error().message;
  }
}

// A scheduler whose accept queue is full never completes a connection: the wait runs out.
TEST(QueueStatus, SchedulerThatNeverAcceptsIsATimeout) {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(listener, 0), 0);
  // The bind used port 0, so the system chose the port; getsockname reads it back for the filler
  // and for CUPS_SERVER.
  socklen_t len = sizeof addr;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  const int filler = ::socket(AF_INET, SOCK_STREAM, 0);  // takes the only place in the queue
  ASSERT_EQ(::connect(filler, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

  const testing::TempDir dir("tarnwick-nocups");
  testing::ScopedEnv env;
  env.Set("CUPS_SERVER", "127.0.0.1:" + std::to_string(ntohs(addr.sin_port)));
  env.Set("HOME", dir.Str());
  // The short limit keeps the test quick. The filler stays open through the call so that its place
  // in the queue is not freed.
  const auto r = QueryQueueAttributes("Front Desk", std::chrono::milliseconds(300));
  ::close(filler);
  ::close(listener);
  // ASSERT returns from the test on failure, so both sockets are closed before it.
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, ErrorKind::Timeout) << r.error().message;
}

}  // namespace
}  // namespace tarnwick::printer_status
