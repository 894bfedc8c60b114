#include "printer_discovery/lan_scanner.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/thread.h"
#include "spooler/tcp.h"

namespace tarnwick::printer_discovery {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFirstHost = 1;
constexpr int kLastHost = 254;  // .0 and .255 are never probed

// The IPv4 form of an address: 4 bytes, or 16 bytes of the form ::ffff:a.b.c.d.
std::optional<std::array<std::uint8_t, 4>> AsIPv4(const std::vector<std::uint8_t>& ip) {
  static constexpr std::uint8_t kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  std::size_t offset = 0;
  if (ip.size() == 16 &&
      std::equal(std::begin(kMappedPrefix), std::end(kMappedPrefix), ip.begin())) {
    offset = 12;
  } else if (ip.size() != 4) {
    return std::nullopt;
  }
  return std::array<std::uint8_t, 4>{ip[offset], ip[offset + 1], ip[offset + 2], ip[offset + 3]};
}

}  // namespace

bool ScanContext::Done() const { return stop.stop_requested() || Clock::now() >= deadline; }

bool IsPrivateIPv4(std::array<std::uint8_t, 4> ip) {
  return ip[0] == 10 || (ip[0] == 172 && ip[1] >= 16 && ip[1] <= 31) ||
         (ip[0] == 192 && ip[1] == 168);
}

bool DialProbe(const ScanContext& ctx, const std::string& host, int port,
               std::chrono::milliseconds timeout) {
  const auto deadline = std::min(Clock::now() + timeout, ctx.deadline);
  return spooler::DialTCP(host, port, deadline, ctx.stop).has_value();  // the socket closes here
}

std::vector<std::string> LocalPrivateSubnets(const InterfaceLister& interfaces) {
  std::vector<std::string> prefixes;
  auto list = interfaces();
  if (!list) return prefixes;
  for (const auto& iface : *list) {
    if (!iface.up || iface.loopback || !iface.addresses) continue;
    for (const auto& addr : *iface.addresses) {
      if (!addr.has_netmask) continue;
      const auto v4 = AsIPv4(addr.ip);
      if (!v4 || !IsPrivateIPv4(*v4)) continue;
      std::string prefix = fmt::format("{}.{}.{}", (*v4)[0], (*v4)[1], (*v4)[2]);
      if (std::find(prefixes.begin(), prefixes.end(), prefix) == prefixes.end()) {
        prefixes.push_back(std::move(prefix));
      }
    }
  }
  if (prefixes.size() > kMaxSubnets) prefixes.resize(kMaxSubnets);
  return prefixes;
}

std::vector<DiscoveredPrinter> ScanLAN9100(const ScanContext& ctx, std::int64_t port,
                                           const InterfaceLister& interfaces, const Dialer& dial) {
  const auto prefixes = LocalPrivateSubnets(interfaces);
  if (prefixes.empty()) return {};
  std::vector<std::string> hosts;
  hosts.reserve(prefixes.size() * (kLastHost - kFirstHost + 1));
  for (const auto& prefix : prefixes) {
    for (int h = kFirstHost; h <= kLastHost; ++h) hosts.push_back(fmt::format("{}.{}", prefix, h));
  }
  if (port < 1 || port > 65535) port = kScanPort;
  return ScanHosts(ctx, hosts, port, kProbeTimeout, dial);
}

std::vector<DiscoveredPrinter> ScanHosts(const ScanContext& ctx,
                                         const std::vector<std::string>& hosts, std::int64_t port,
                                         std::chrono::milliseconds timeout, const Dialer& dial) {
  if (hosts.empty()) return {};
  if (timeout < std::chrono::milliseconds(1)) timeout = kProbeTimeout;
  const int probe_port = static_cast<int>(std::clamp<std::int64_t>(port, 0, 65535));

  std::atomic<std::size_t> next{0};
  std::mutex mu;
  std::vector<DiscoveredPrinter> found;
  const auto worker = [&] {
    for (;;) {
      const std::size_t i = next.fetch_add(1);
      if (i >= hosts.size() || ctx.Done()) return;
      const auto start = Clock::now();
      if (!dial(ctx, hosts[i], probe_port, timeout)) continue;
      const auto ms =
          std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
      std::lock_guard lock(mu);
      found.push_back({hosts[i], probe_port, static_cast<std::int64_t>(ms)});
    }
  };
  {
    std::vector<Thread> workers;
    const std::size_t count = std::min(hosts.size(), kMaxProbeWorkers);
    try {
      for (std::size_t w = 0; w < count; ++w) workers.emplace_back(worker);
    } catch (const std::system_error&) {
      if (workers.empty()) worker();  // no thread to be had: probe on this one
    }
  }  // joins every worker
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.ip < b.ip; });
  return found;
}

}  // namespace tarnwick::printer_discovery
