#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <random>
#include <string>
#include <thread>

#include "base/thread.h"
#include "platform/descriptors.h"
#include "spooler/print_job_testing.h"
#include "spooler/tcp.h"
#include "testing/pattern.h"

namespace tarnwick::spooler {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A listening socket on a loopback address with an ephemeral port.
class Listener {
 public:
  explicit Listener(int family = AF_INET, int rcvbuf = 0, int backlog = 16) {
    fd_ = platform::OpenSocket(family, SOCK_STREAM);
    if (fd_ < 0) return;
    if (rcvbuf > 0) ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
    sockaddr_storage ss{};
    socklen_t len = 0;
    if (family == AF_INET) {
      auto* in = reinterpret_cast<sockaddr_in*>(&ss);
      in->sin_family = AF_INET;
      in->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      len = sizeof(sockaddr_in);
    } else {
      auto* in6 = reinterpret_cast<sockaddr_in6*>(&ss);
      in6->sin6_family = AF_INET6;
      in6->sin6_addr = in6addr_loopback;
      len = sizeof(sockaddr_in6);
    }
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&ss), len) != 0 || ::listen(fd_, backlog) != 0) {
      ::close(fd_);
      fd_ = -1;
      return;
    }
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&ss), &len);
    port_ = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in*>(&ss)->sin_port
                                    : reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port);
  }
  ~Listener() {
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  bool Ok() const { return fd_ >= 0; }
  int Port() const { return port_; }
  int Fd() const { return fd_; }

  // Runs `serve` on the first accepted connection, on a thread of its own.
  void Serve(std::function<void(int conn)> serve) {
    thread_ = std::thread([this, serve = std::move(serve)] {
      const int conn = ::accept(fd_, nullptr, nullptr);
      if (conn < 0) return;
      serve(conn);
      ::close(conn);
    });
  }
  void Join() { thread_.join(); }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
};

std::string ReadAll(int conn) {
  std::string got;
  char buf[65536];
  for (;;) {
    const auto n = ::recv(conn, buf, sizeof buf, 0);
    if (n <= 0) return got;
    got.append(buf, static_cast<std::size_t>(n));
  }
}

std::string RandomBytes(std::size_t n) {
  std::mt19937 rng(42);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng());
  return s;
}

TEST(TCPSpooler, DialAddressAndName) {
  struct Case {
    const char* host;
    std::int64_t port;
    const char* address;
    const char* name;
  } cases[] = {
      {"fe80::1", 9100, "[fe80::1]:9100", "TCP fe80::1:9100"},
      // A host typed with its port holds a ":" and is bracketed like an IPv6 address.
      {"192.168.1.50:9100", 9100, "[192.168.1.50:9100]:9100", "TCP 192.168.1.50:9100:9100"},
      {"10.0.0.7", 0, "10.0.0.7:9100", "TCP 10.0.0.7:9100"},
      {"printer.lan", -3, "printer.lan:9100", "TCP printer.lan:9100"},
      {"192.168.1.50", 9101, "192.168.1.50:9101", "TCP 192.168.1.50:9101"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    auto s = NewTCPSpooler(c.host, c.port);
    EXPECT_EQ(DialAddress(s->Target().host, s->Target().port), c.address);
    EXPECT_EQ(s->Name(), c.name);
    EXPECT_EQ(s->Timeout(), 8s);
  }
}

TEST(TCPSpooler, DeliversPayloadByteExact) {
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{3 << 20}}) {
    SCOPED_TRACE(size);
    Listener l;
    ASSERT_TRUE(l.Ok());
    std::string got = "<not connected>";
    l.Serve([&](int conn) { got = ReadAll(conn); });
    const std::string payload = RandomBytes(size);
    auto res = NewTCPSpooler("127.0.0.1", l.Port())->Print(BytesJob("job #1", payload)).status;
    ASSERT_TRUE(res) << res.error().message;
    l.Join();
    EXPECT_EQ(got.size(), payload.size());
    EXPECT_TRUE(got == payload);
  }
}

TEST(TCPSpooler, DeliversOverIPv6Loopback) {
  Listener l(AF_INET6);
  if (!l.Ok()) GTEST_SKIP() << "no IPv6 loopback here";
  std::string got;
  l.Serve([&](int conn) { got = ReadAll(conn); });
  auto res = NewTCPSpooler("::1", l.Port())->Print(BytesJob("job", "\x1b@hello\n")).status;
  ASSERT_TRUE(res) << res.error().message;
  l.Join();
  EXPECT_EQ(got, "\x1b@hello\n");
}

TEST(TCPSpooler, ConnectErrors) {
  int free_port = 0;
  {
    Listener probe;
    ASSERT_TRUE(probe.Ok());
    free_port = probe.Port();
  }  // closed: nothing listens there now
  const std::string p = std::to_string(free_port);
  struct Case {
    std::string host;
    std::int64_t port;
    std::string want;
  } cases[] = {
      {"127.0.0.1", free_port,
       "connect 127.0.0.1:" + p + " failed: dial tcp 127.0.0.1:" + p +
           ": connect: connection refused"},
      // Never reaches a resolver or the network: a ":" cannot be part of a host name.
      {"127.0.0.1:" + p, 9100,
       "connect [127.0.0.1:" + p + "]:9100 failed: dial tcp: lookup 127.0.0.1:" + p +
           ": no such host"},
      {"127.0.0.1", 70000, "connect 127.0.0.1:70000 failed: dial tcp: address 70000: invalid port"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    auto res = NewTCPSpooler(c.host, c.port)->Print(BytesJob("job", "data")).status;
    ASSERT_FALSE(res);
    EXPECT_EQ(res.error().message, c.want);
  }
}

TEST(TCPSpooler, PrinterThatStopsReadingHitsTheWriteDeadline) {
  Listener l(AF_INET, /*rcvbuf=*/4096);
  ASSERT_TRUE(l.Ok());
  std::promise<void> writer_done;
  l.Serve([done = writer_done.get_future().share()](int) {
    done.wait_for(10s);  // accept, then read nothing until the writer has given up
  });
  const std::string payload(64 << 20, 'x');
  const auto start = Clock::now();
  auto res = NewTCPSpooler("127.0.0.1", l.Port(), 500ms)->Print(BytesJob("job", payload)).status;
  const auto took = Clock::now() - start;
  writer_done.set_value();
  ASSERT_FALSE(res);
  const std::string p = std::to_string(l.Port());
  const std::string want("write to 127\\.0\\.0\\.1:" + p +
                         " failed after (\\d+)/67108864 bytes: "
                         "write tcp 127\\.0\\.0\\.1:\\d+->127\\.0\\.0\\.1:" +
                         p + ": i/o timeout");
  const auto m = testing::WholeMatch(res.error().message, want);
  ASSERT_TRUE(m) << res.error().message;
  EXPECT_EQ(res.error().kind, ErrorKind::Timeout);
  const auto accepted = std::stoull(m[1]);
  EXPECT_GT(accepted, 0u);
  EXPECT_LT(accepted, payload.size());
  EXPECT_GE(took, 450ms);
  EXPECT_LT(took, 5s);
}

TEST(TCPSpooler, ResetInTheMiddle) {
  Listener l;
  ASSERT_TRUE(l.Ok());
  l.Serve([](int conn) {
    char buf[65536];
    std::size_t got = 0;
    while (got < (1 << 20)) {
      const auto n = ::recv(conn, buf, sizeof buf, 0);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    const linger abort_close{1, 0};  // close with RST
    ::setsockopt(conn, SOL_SOCKET, SO_LINGER, &abort_close, sizeof abort_close);
  });
  const std::string payload(64 << 20, 'y');
  auto res = NewTCPSpooler("127.0.0.1", l.Port(), 5s)->Print(BytesJob("job", payload)).status;
  ASSERT_FALSE(res);
  const std::string want(
      "write to 127\\.0\\.0\\.1:\\d+ failed after (\\d+)/67108864 bytes: "
      "write tcp [0-9.:]+->[0-9.:]+: write: "
      "(connection reset by peer|broken pipe)");
  const auto m = testing::WholeMatch(res.error().message, want);
  ASSERT_TRUE(m) << res.error().message;
  EXPECT_EQ(res.error().kind, ErrorKind::Io);
  EXPECT_GE(std::stoull(m[1]), 1u << 20);
  EXPECT_LT(std::stoull(m[1]), payload.size());
}

// A listener whose accept queue is full drops further SYNs, so a connect hangs: a loopback way
// to reach the connect time-out.
TEST(DialTCP, TimeOutAndStopWhileConnecting) {
  Listener l(AF_INET, 0, /*backlog=*/0);
  ASSERT_TRUE(l.Ok());
  std::vector<Socket> fillers;
  for (int i = 0; i < 8; ++i) {
    auto s = DialTCP("127.0.0.1", l.Port(), Clock::now() + 200ms);
    if (!s) break;
    fillers.push_back(std::move(*s));
  }
  if (fillers.size() == 8) GTEST_SKIP() << "this network stack does not drop SYNs at a full queue";
  const std::string where = "dial tcp 127.0.0.1:" + std::to_string(l.Port()) + ": ";

  auto start = Clock::now();
  auto timed_out = DialTCP("127.0.0.1", l.Port(), start + 300ms);
  ASSERT_FALSE(timed_out);
  EXPECT_EQ(timed_out.error().message, where + "i/o timeout");
  EXPECT_GE(Clock::now() - start, 250ms);

  StopSource stop;
  Thread stopper([&] {
    std::this_thread::sleep_for(100ms);
    stop.request_stop();
  });
  start = Clock::now();
  auto canceled = DialTCP("127.0.0.1", l.Port(), start + 10s, stop.get_token());
  ASSERT_FALSE(canceled);
  EXPECT_EQ(canceled.error().message, where + "operation was canceled");
  EXPECT_LT(Clock::now() - start, 3s);
}

TEST(DialTCP, EndedBeforeStart) {
  StopSource stop;
  stop.request_stop();
  auto canceled = DialTCP("127.0.0.1", 9, Clock::now() + 1s, stop.get_token());
  ASSERT_FALSE(canceled);
  EXPECT_EQ(canceled.error().message, "dial tcp 127.0.0.1:9: operation was canceled");
  auto late = DialTCP("127.0.0.1", 9, Clock::now() - 1ms);
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().message, "dial tcp 127.0.0.1:9: i/o timeout");
}

}  // namespace
}  // namespace tarnwick::spooler
