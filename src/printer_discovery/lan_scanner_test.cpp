#include "printer_discovery/lan_scanner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/stop.h"
#include "testing/loopback.h"

namespace tarnwick::printer_discovery {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

InterfaceAddress V4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
  return {{a, b, c, d}, true};
}

InterfaceAddress Mapped(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
  return {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, a, b, c, d}, true};
}

NetInterface Up(std::string name, std::vector<InterfaceAddress> addrs) {
  return {std::move(name), true, false, std::move(addrs)};
}

InterfaceLister Fixed(const std::vector<NetInterface>& list) {
  return [list] { return Result<std::vector<NetInterface>>(list); };
}

// Records every probe and accepts none, so nothing leaves the process.
struct FakeDialer {
  std::mutex mu;
  std::vector<std::pair<std::string, int>> calls;
  std::set<std::string> accept;

  Dialer Get() {
    return
        [this](const ScanContext&, const std::string& host, int port, std::chrono::milliseconds) {
          std::lock_guard lock(mu);
          calls.emplace_back(host, port);
          return accept.contains(host);
        };
  }
};

TEST(LocalPrivateSubnets, SelectionRules) {
  const InterfaceAddress ipv6_ula{{0xfd, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, true};
  InterfaceAddress no_mask = V4(10, 9, 9, 9);
  no_mask.has_netmask = false;
  NetInterface down = Up("down0", {V4(10, 5, 5, 5)});
  down.up = false;
  NetInterface lo = Up("lo", {V4(127, 0, 0, 1), V4(10, 6, 6, 6)});
  lo.loopback = true;
  NetInterface unreadable = Up("odd0", {});
  unreadable.addresses.reset();

  struct Case {
    const char* name;
    std::vector<NetInterface> list;
    std::vector<std::string> want;
  } cases[] = {
      {"one /24 out of a /16", {Up("en0", {V4(10, 1, 2, 3)})}, {"10.1.2"}},
      {"public only", {Up("en0", {V4(8, 8, 8, 8), V4(172, 32, 0, 1), V4(192, 169, 1, 1)})}, {}},
      {"duplicates across interfaces",
       {Up("en0", {V4(192, 168, 1, 20)}), Up("en1", {V4(192, 168, 1, 30)})},
       {"192.168.1"}},
      {"a fourth prefix is ignored",
       {Up("en0", {V4(10, 0, 0, 2), V4(172, 16, 4, 1)}),
        Up("en1", {V4(192, 168, 9, 1), V4(172, 31, 255, 1)})},
       {"10.0.0", "172.16.4", "192.168.9"}},
      {"down, loopback and unreadable skipped",
       {down, lo, unreadable, Up("en0", {V4(172, 20, 1, 1)})},
       {"172.20.1"}},
      {"IPv6 skipped, IPv4-mapped kept, no mask skipped",
       {Up("en0", {ipv6_ula, no_mask, Mapped(192, 168, 5, 7)})},
       {"192.168.5"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LocalPrivateSubnets(Fixed(c.list)), c.want);
  }
  const InterfaceLister broken = [] { return Result<std::vector<NetInterface>>(Fail("no")); };
  EXPECT_TRUE(LocalPrivateSubnets(broken).empty());
}

TEST(IsPrivateIPv4, Boundaries) {
  struct Case {
    std::array<std::uint8_t, 4> ip;
    bool want;
  } cases[] = {{{10, 0, 0, 0}, true},     {{10, 255, 255, 255}, true}, {{11, 0, 0, 1}, false},
               {{172, 15, 0, 1}, false},  {{172, 16, 0, 1}, true},     {{172, 31, 9, 9}, true},
               {{172, 32, 0, 1}, false},  {{192, 168, 0, 1}, true},    {{192, 167, 1, 1}, false},
               {{192, 169, 1, 1}, false}, {{127, 0, 0, 1}, false},     {{169, 254, 1, 1}, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << int(c.ip[0]) << "." << int(c.ip[1]));
    EXPECT_EQ(IsPrivateIPv4(c.ip), c.want);
  }
}

TEST(ScanLAN9100, HostListAndPort) {
  for (const std::int64_t port : {std::int64_t{0}, std::int64_t{65536}, std::int64_t{-1},
                                  std::int64_t{9100}, std::int64_t{515}}) {
    SCOPED_TRACE(port);
    FakeDialer dialer;
    dialer.accept = {"10.1.2.200", "10.1.2.9", "10.1.2.10"};
    const auto found = ScanLAN9100({}, port, Fixed({Up("en0", {V4(10, 1, 2, 3)})}), dialer.Get());
    const int want_port = (port >= 1 && port <= 65535) ? static_cast<int>(port) : 9100;

    std::set<std::string> hosts;
    for (const auto& [host, p] : dialer.calls) {
      EXPECT_EQ(p, want_port);
      hosts.insert(host);
    }
    ASSERT_EQ(dialer.calls.size(), 254u);
    EXPECT_EQ(hosts.size(), 254u);
    EXPECT_TRUE(hosts.contains("10.1.2.1"));
    EXPECT_TRUE(hosts.contains("10.1.2.254"));
    EXPECT_FALSE(hosts.contains("10.1.2.0"));
    EXPECT_FALSE(hosts.contains("10.1.2.255"));

    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].ip, "10.1.2.10");  // text order
    EXPECT_EQ(found[1].ip, "10.1.2.200");
    EXPECT_EQ(found[2].ip, "10.1.2.9");
    for (const auto& f : found) {
      EXPECT_EQ(f.port, want_port);
      EXPECT_GE(f.latency_ms, 0);
    }
  }
}

TEST(ScanLAN9100, NoPrivateNetworkProbesNothing) {
  FakeDialer dialer;
  EXPECT_TRUE(ScanLAN9100({}, 9100, Fixed({Up("en0", {V4(8, 8, 4, 4)})}), dialer.Get()).empty());
  EXPECT_TRUE(dialer.calls.empty());
}

TEST(ScanLAN9100, ThreePrefixesAndAnEndedContext) {
  const auto three = Fixed({Up("en0", {V4(10, 0, 0, 2), V4(10, 0, 1, 2), V4(10, 0, 2, 2)})});
  FakeDialer all;
  (void)ScanLAN9100({}, 9100, three, all.Get());
  EXPECT_EQ(all.calls.size(), 762u);

  ScanContext ended;
  ended.deadline = Clock::now() - 1ms;
  FakeDialer none;
  EXPECT_TRUE(ScanLAN9100(ended, 9100, three, none.Get()).empty());
  EXPECT_TRUE(none.calls.empty());

  StopSource stop;
  stop.request_stop();
  FakeDialer canceled;
  EXPECT_TRUE(ScanLAN9100({stop.get_token()}, 9100, three, canceled.Get()).empty());
  EXPECT_TRUE(canceled.calls.empty());
}

TEST(ScanHosts, StopsTakingHostsOnceTheContextEnds) {
  std::vector<std::string> hosts;
  hosts.reserve(762);
  for (int i = 0; i < 762; ++i)
    hosts.push_back("10.9." + std::to_string(i / 254) + "." + std::to_string(i % 254 + 1));
  StopSource stop;
  std::atomic<int> calls{0};
  const Dialer dial = [&](const ScanContext&, const std::string& host, int,
                          std::chrono::milliseconds) {
    if (++calls == 100) stop.request_stop();
    return host == "10.9.0.1";
  };
  const auto found = ScanHosts({stop.get_token()}, hosts, 9100, 0ms, dial);
  // Workers already holding a host may still probe it; no one takes a new one.
  EXPECT_LE(calls.load(), 100 + static_cast<int>(kMaxProbeWorkers));
  EXPECT_LT(calls.load(), 762);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].ip, "10.9.0.1");
}

TEST(ScanHosts, PassesTheAttemptTimeOut) {
  std::vector<std::chrono::milliseconds> seen;
  std::mutex mu;
  const Dialer dial = [&](const ScanContext&, const std::string&, int,
                          std::chrono::milliseconds t) {
    std::lock_guard lock(mu);
    seen.push_back(t);
    return false;
  };
  (void)ScanHosts({}, {"a", "b"}, 9100, 0ms, dial);
  (void)ScanHosts({}, {"c"}, 9100, 120ms, dial);
  EXPECT_EQ(seen.size(), 3u);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), 350ms), 2);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), 120ms), 1);
  EXPECT_TRUE(ScanHosts({}, {}, 9100, 0ms, dial).empty());
}

TEST(ScanHosts, RealDialerAgainstLoopback) {
  // Listening sockets the system accepts on by itself.
  const testing::Listener listener(64);
  int closed_port = 0;
  {
    const testing::Listener gone;
    closed_port = gone.Port();
  }
  const std::vector<std::string> hosts = {"127.0.0.1", "127.0.0.1"};
  auto found = ScanHosts({}, hosts, listener.Port(), 350ms);
  ASSERT_EQ(found.size(), 2u);
  for (const auto& f : found) {
    EXPECT_EQ(f.ip, "127.0.0.1");
    EXPECT_EQ(f.port, listener.Port());
    EXPECT_GE(f.latency_ms, 0);
  }
  EXPECT_TRUE(ScanHosts({}, hosts, closed_port, 350ms).empty());
}

TEST(DiscoveredPrinter, JSONFields) {
  const DiscoveredPrinter p{"192.168.1.200", 9100, 3};
  EXPECT_EQ(json::Encode(p), R"({"ip":"192.168.1.200","port":9100,"latency_ms":3})");
  DiscoveredPrinter back;
  ASSERT_TRUE(json::Decode(R"({"IP":"10.0.0.1","port":515,"latency_ms":12})", back));
  EXPECT_EQ(back, (DiscoveredPrinter{"10.0.0.1", 515, 12}));
}

}  // namespace
}  // namespace tarnwick::printer_discovery
