// The HTTP host against hostile clients on 127.0.0.1: oversized headers and bodies, headers and
// bodies that trickle in, piles of idle connections, slow handlers and clients that hang up.
// The router is a small stand-in; the limits are shrunk where waiting them out would be slow.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/condition_variable.h"
#include "testing/loopback.h"
#include "webui/client_watch.h"
#include "webui/http_host.h"
#include "webui/reply.h"

namespace tarnwick::webui {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

bool SendAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Everything the server sends until it closes, or until `limit`.
std::string ReadToEnd(int fd, std::chrono::milliseconds limit = 10s) {
  std::string got;
  const auto deadline = Clock::now() + limit;
  char buf[4096];
  while (Clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (::poll(&p, 1, static_cast<int>(std::max<long>(1, left.count()))) <= 0) break;
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return got;
}

// True once the server has closed `fd` (end of stream or reset), waiting at most `limit`.
bool ClosedByServer(int fd, std::chrono::milliseconds limit) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(limit.count())) <= 0) return false;
  char byte;
  return ::recv(fd, &byte, 1, MSG_DONTWAIT) <= 0;
}

std::string RoundTrip(int port, std::string_view request) {
  const int fd = testing::ConnectLoopback(port);
  if (fd < 0) return "";
  SendAll(fd, request);
  std::string got = ReadToEnd(fd);
  ::close(fd);
  return got;
}

class HostLimitsTest : public ::testing::Test {
 protected:
  void Start(ConnectionLimits limits = {}) {
    host_ = std::make_unique<Host>(
        [this](const webui::Request& req, Response& res) { Route(req, res); }, limits);
    auto port = host_->Bind("127.0.0.1:0");
    ASSERT_TRUE(port) << port.error().message;
    port_ = *port;
    serve_ = std::thread([this] { EXPECT_TRUE(host_->Serve()); });
  }
  void TearDown() override {
    OpenGate();
    if (host_) {
      EXPECT_TRUE(host_->Shutdown(5s));
    }
    if (serve_.joinable()) serve_.join();
  }

  void Route(const webui::Request& req, Response& res) {
    if (req.path == "/slow") {
      std::unique_lock lock(mu_);
      ++slow_running_;
      cv_.notify_all();
      cv_.wait(lock, [this] { return gate_open_; });
    } else if (req.path == "/watch") {
      const ClientHangupWatch client;
      {
        std::lock_guard guard(mu_);
        watching_ = true;
      }
      cv_.notify_all();
      std::mutex mu;
      ConditionVariable cv;
      std::unique_lock lock(mu);
      cv.wait_for(lock, client.Token(), 10s, [] { return false; });
      const bool hung_up = client.Token().stop_requested();
      std::lock_guard guard(mu_);
      watched_ = hung_up ? 1 : -1;
      cv_.notify_all();
    }
    std::lock_guard lock(mu_);
    bodies_.push_back(req.body.size());
    WriteText(res, 200, "ok");
  }
  void OpenGate() {
    std::lock_guard lock(mu_);
    gate_open_ = true;
    cv_.notify_all();
  }
  std::string Request(std::string_view method, std::string_view path,
                      std::string_view extra = "") const {
    return std::string(method) + " " + std::string(path) +
           " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\n" + std::string(extra) +
           "\r\n";
  }
  std::size_t Served() {
    std::lock_guard lock(mu_);
    return bodies_.size();
  }

  std::unique_ptr<Host> host_;
  int port_ = 0;
  std::thread serve_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool gate_open_ = false;
  int slow_running_ = 0;
  bool watching_ = false;
  int watched_ = 0;  // 1: the hang-up was seen, -1: the watch timed out
  std::vector<std::size_t> bodies_;
};

TEST_F(HostLimitsTest, OversizedHeadersAndBodies) {
  Start();
  const std::size_t kMiB = kMaxRequestBodyBytes;
  // A request whose header is exactly `total` bytes, padded with filler lines of about `line`.
  const auto header_of = [&](std::size_t total, std::size_t line) {
    std::string head = "GET /x HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\n";
    const auto filler = [](std::size_t len) { return "X: " + std::string(len - 5, 'a') + "\r\n"; };
    while (total - head.size() - 2 >= line + 6) head += filler(line);
    return head + filler(total - head.size() - 2) + "\r\n";
  };
  struct Case {
    const char* name;
    std::string request;
    std::string want_start;
    std::string want_body;
  } cases[] = {
      {"header of 64 KiB in short lines", header_of(64uz * 1024, 100), "HTTP/1.1 200", "ok\n"},
      {"header one byte over, short lines", header_of(64 * 1024 + 1, 100), "HTTP/1.1 431",
       "request header fields too large\n"},
      {"header over in one long line", header_of(200uz * 1024, 200uz * 1024), "HTTP/1.1 431",
       "request header fields too large\n"},
      {"body of 1 MiB",
       Request("POST", "/x", "Content-Length: 1048576\r\n") + std::string(kMiB, 'b'),
       "HTTP/1.1 200", "ok\n"},
      // Nothing of the body is sent: the reply must come without waiting for it.
      {"announced body over 1 MiB", Request("POST", "/x", "Content-Length: 1048577\r\n"),
       "HTTP/1.1 413", "request body too large\n"},
      {"announced 64 MiB", Request("PUT", "/x", "Content-Length: 67108864\r\n"), "HTTP/1.1 413",
       "request body too large\n"},
      {"absurd length", Request("POST", "/x", "Content-Length: 99999999999999999999999\r\n"),
       "HTTP/1.1 413", "request body too large\n"},
      {"waits for leave to send",
       Request("POST", "/x", "Content-Length: 5000000\r\nExpect: 100-continue\r\n"), "HTTP/1.1 413",
       "request body too large\n"},
      {"chunked body over 1 MiB",
       Request("POST", "/x", "Transfer-Encoding: chunked\r\n") + "100000\r\n" +
           std::string(kMiB, 'c') + "\r\n1\r\nc\r\n0\r\n\r\n",
       "HTTP/1.1 413", "request body too large\n"},
      {"chunk size line without end",
       Request("POST", "/x", "Transfer-Encoding: chunked\r\n") + std::string(3 * kMiB, '0'),
       "HTTP/1.1 413", "request body too large\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t before = Served();
    const std::string got = RoundTrip(port_, c.request);
    EXPECT_TRUE(got.starts_with(c.want_start)) << got.substr(0, 200);
    EXPECT_TRUE(got.ends_with("\r\n\r\n" + c.want_body)) << got.substr(0, 400);
    EXPECT_EQ(got.find("100 Continue"), std::string::npos);
    EXPECT_EQ(Served() - before, c.want_start == "HTTP/1.1 200" ? 1u : 0u);
  }
  EXPECT_EQ(bodies_.back(), kMiB);
}

// Each byte comes well within a per-read time-out, yet the request as a whole is too slow.
TEST_F(HostLimitsTest, DeadlinesCoverTheWholeRequest) {
  ConnectionLimits limits;
  limits.idle = 300ms;
  limits.header = 800ms;
  limits.body = 800ms;
  Start(limits);
  struct Case {
    const char* name;
    std::string head;     // sent at once
    std::string trickle;  // then one byte every 50 ms
  } cases[] = {
      {"silent", "", ""},
      {"header trickles", "", Request("GET", "/x", "X-Pad: " + std::string(200, 'p') + "\r\n")},
      {"body trickles", Request("POST", "/x", "Content-Length: 200\r\n"), std::string(200, 'b')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int fd = testing::ConnectLoopback(port_);
    ASSERT_GE(fd, 0);
    const auto t0 = Clock::now();
    SendAll(fd, c.head);
    bool closed = false;
    for (char byte : c.trickle) {
      closed = ClosedByServer(fd, 50ms);
      if (closed) break;
      if (!SendAll(fd, std::string_view(&byte, 1))) {
        closed = true;
        break;
      }
    }
    if (!closed) closed = ClosedByServer(fd, 5s);
    const auto took = Clock::now() - t0;
    ::close(fd);
    EXPECT_TRUE(closed);
    EXPECT_LT(took, 5s) << "the deadline was taken per read, not for the 10-second trickle";
  }
  EXPECT_EQ(Served(), 0u);
}

TEST_F(HostLimitsTest, IdleConnectionsGiveWayAndSlowHandlersBlockNobody) {
  ConnectionLimits limits;
  limits.idle = limits.header = 30s;  // only a newer connection can push an idle one out
  limits.max_receiving = 8;
  limits.max_handling = 3;
  Start(limits);

  // Two requests stuck in their handler.
  std::vector<std::thread> slow;
  slow.reserve(2);
  for (int i = 0; i < 2; ++i) slow.emplace_back([&] { RoundTrip(port_, Request("GET", "/slow")); });
  {
    std::unique_lock lock(mu_);
    ASSERT_TRUE(cv_.wait_for(lock, 10s, [&] { return slow_running_ == 2; }));
  }
  // Twice as many silent connections as may wait for their request; the oldest are cut off.
  std::vector<int> idle;
  idle.reserve(16);
  for (int i = 0; i < 16; ++i) idle.push_back(testing::ConnectLoopback(port_));
  const std::string got = RoundTrip(port_, Request("GET", "/status"));
  EXPECT_TRUE(got.starts_with("HTTP/1.1 200")) << got;
  EXPECT_TRUE(ClosedByServer(idle.front(), 5s)) << "the oldest connection was kept";
  EXPECT_FALSE(ClosedByServer(idle.back(), 100ms)) << "a newer connection was cut off";

  // A third slow request fills the handlers; the next one is turned away at once.
  slow.emplace_back([&] { RoundTrip(port_, Request("GET", "/slow")); });
  {
    std::unique_lock lock(mu_);
    ASSERT_TRUE(cv_.wait_for(lock, 10s, [&] { return slow_running_ == 3; }));
  }
  const std::string busy = RoundTrip(port_, Request("GET", "/status"));
  EXPECT_TRUE(busy.starts_with("HTTP/1.1 503")) << busy;
  EXPECT_TRUE(busy.ends_with("too many requests in progress\n")) << busy;

  OpenGate();
  for (auto& t : slow) t.join();
  EXPECT_TRUE(RoundTrip(port_, Request("GET", "/status")).starts_with("HTTP/1.1 200"));

  // A stop does not wait for connections that never sent a request.
  const auto t0 = Clock::now();
  EXPECT_TRUE(host_->Shutdown(5s));
  serve_.join();
  EXPECT_LT(Clock::now() - t0, 3s) << "well inside the 5-second deadline";
  host_.reset();
  for (int fd : idle) ::close(fd);
}

TEST_F(HostLimitsTest, HandlerLearnsThatItsClientHungUp) {
  Start();
  const int fd = testing::ConnectLoopback(port_);
  ASSERT_GE(fd, 0);
  SendAll(fd, Request("GET", "/watch"));
  std::unique_lock lock(mu_);
  ASSERT_TRUE(cv_.wait_for(lock, 15s, [&] { return watching_; }));
  ::close(fd);
  ASSERT_TRUE(cv_.wait_for(lock, 15s, [&] { return watched_ != 0; }));
  EXPECT_EQ(watched_, 1) << "the watch waited for its own time-out";
}

}  // namespace
}  // namespace tarnwick::webui
