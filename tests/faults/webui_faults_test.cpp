// The real agent's web UI against a hostile local client: hundreds of connections that stay
// silent or trickle their header a byte at a time, a 64 MiB settings body and a header without
// end. The page's status and quit requests must still get through, nothing oversized is read or
// stored, and a settings file left readable by others is made private at start-up.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/agent_run.h"
#include "testing/files.h"
#include "testing/loopback.h"
#include "testing/wait.h"

namespace tarnwick::faults {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// What the agent answers before it closes, reading at most `limit`.
std::string ReadReply(int fd, std::chrono::milliseconds limit) {
  std::string got;
  const auto deadline = Clock::now() + limit;
  char buf[4096];
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd p{fd, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return got;
}

// Sends `chunk` over and over until the peer stops taking it or `total` bytes went out; the
// bytes sent.
std::size_t Flood(int fd, const std::string& chunk, std::size_t total) {
  std::size_t sent = 0;
  while (sent < total) {
    pollfd p{fd, POLLOUT, 0};
    if (::poll(&p, 1, 2000) <= 0) break;  // the agent stopped reading
    const ssize_t n = ::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  return sent;
}

class WebUIFaultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Written by hand, readable by everyone: the agent makes it private.
    std::filesystem::create_directories(dir_ / "cfg");
    testing::WriteFile(agent_.ConfigPath(),
                       R"({"output_mode":"preview_only","lan_host":"10.9.9.9"})");
    ASSERT_EQ(::chmod(agent_.ConfigPath().c_str(), 0644), 0);
    agent_.Start(json::Value(nullptr));
    ASSERT_TRUE(agent_.WaitForWebUI()) << agent_.Output();
    host_ = "Host: 127.0.0.1:" + std::to_string(agent_.WebPort()) +
            "\r\nX-Agent-Key: " + agent_.Key() + "\r\n";
  }

  TempDir dir_;
  AgentRun agent_{dir_};
  std::string host_;  // the Host and key header lines of this user's requests
};

TEST_F(WebUIFaultsTest, SlowClientsStarveNeitherStatusNorQuit) {
  EXPECT_EQ(testing::ModeOf(agent_.ConfigPath()), 0600u);
  EXPECT_TRUE(agent_.WaitForLog("was readable by other users; its mode is now 0600"))
      << agent_.Log();

  std::vector<int> idle, trickling;
  for (int i = 0; i < 200; ++i) idle.push_back(testing::ConnectLoopback(agent_.WebPort()));
  for (int i = 0; i < 200; ++i) trickling.push_back(testing::ConnectLoopback(agent_.WebPort()));
  std::atomic<bool> done{false};
  std::thread trickle([&] {
    const std::string head = "GET /api/status HTTP/1.1\r\n" + host_ + "X-Pad: ";
    for (std::size_t i = 0; !done; ++i) {
      for (int fd : trickling) {
        const char byte = i < head.size() ? head[i] : 'p';
        (void)::send(fd, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
      }
      std::this_thread::sleep_for(50ms);
    }
  });

  // Generous bounds: the figure itself is the benchmark's; without the limits the trickling
  // connections held status off for good.
  for (int i = 0; i < 5; ++i) {
    const auto t0 = Clock::now();
    const WebReply status = agent_.Get("/api/status");
    EXPECT_EQ(status.status, 200);
    EXPECT_LT(Clock::now() - t0, 5s);
  }
  const WebReply quit = agent_.Post("/api/quit", "");
  EXPECT_EQ(quit.status, 200);
  EXPECT_TRUE(testing::WaitUntil([&] { return !agent_.Alive(); }, 10s)) << "quit did not stop it";
  done = true;
  trickle.join();
  EXPECT_EQ(agent_.Stop(), 0);
  for (int fd : idle) ::close(fd);
  for (int fd : trickling) ::close(fd);
}

TEST_F(WebUIFaultsTest, OversizedRequestsAreRefusedUnread) {
  const std::string before = testing::ReadFile(agent_.ConfigPath());
  struct Case {
    const char* name;
    std::string head;   // sent first
    std::string chunk;  // then sent over and over, 128 MiB at most
    std::string want;
  } cases[] = {
      {"64 MiB settings body",
       "POST /api/config HTTP/1.1\r\n" + host_ + "Content-Length: 67108864\r\n\r\n",
       "{\"lan_host\":\"" + std::string(4000, 'x'), "HTTP/1.1 413"},
      {"header without end", "GET /api/status HTTP/1.1\r\n" + host_,
       "X-Pad: " + std::string(1000, 'p') + "\r\n", "HTTP/1.1 431"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int fd = testing::ConnectLoopback(agent_.WebPort());
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::send(fd, c.head.data(), c.head.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(c.head.size()));
    const std::size_t sent = Flood(fd, c.chunk, 128u << 20);
    EXPECT_LT(sent, 16u << 20) << "the agent kept reading";
    const std::string reply = ReadReply(fd, 5s);
    ::close(fd);
    // The reply may be lost to the reset that unread bytes cause; the agent must still answer.
    if (!reply.empty()) {
      EXPECT_TRUE(reply.starts_with(c.want)) << reply.substr(0, 200);
    }
    EXPECT_EQ(agent_.Get("/api/status").status, 200);
  }
  EXPECT_EQ(testing::ReadFile(agent_.ConfigPath()), before);
  EXPECT_EQ(agent_.Stop(), 0);
}

}  // namespace
}  // namespace tarnwick::faults
