// LAN discovery for the raw TCP output: finds hosts on the computer's private IPv4 networks
// (up to three, each taken as a /24) that accept a TCP connection on the printer port. Nothing is
// sent to a host; the connection is closed at once. The interface list and the dialer are
// parameters so tests feed fakes and loopback hosts.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "base/stop.h"

namespace tarnwick::printer_discovery {

// One host that accepted the connection.
struct DiscoveredPrinter {
  std::string ip;
  std::int64_t port = 0;
  std::int64_t latency_ms = 0;  // from the start of the attempt to its success, rounded down

  bool operator==(const DiscoveredPrinter&) const = default;
};

inline constexpr auto JsonFields(std::type_identity<DiscoveredPrinter>) {
  using json::Member;
  return std::tuple{Member("ip", &DiscoveredPrinter::ip), Member("port", &DiscoveredPrinter::port),
                    Member("latency_ms", &DiscoveredPrinter::latency_ms)};
}

inline constexpr std::int64_t kScanPort = 9100;
inline constexpr std::chrono::milliseconds kProbeTimeout{350};
inline constexpr std::size_t kMaxProbeWorkers = 64;
inline constexpr std::size_t kMaxSubnets = 3;

// A scan's context: it has ended once `stop` fired or `deadline` passed.
struct ScanContext {
  StopToken stop;
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();

  bool Done() const;
};

struct InterfaceAddress {
  std::vector<std::uint8_t> ip;  // 4 bytes, or 16 (IPv6, IPv4-mapped included)
  bool has_netmask = true;       // only addresses given with a network mask count
};

struct NetInterface {
  std::string name;
  bool up = false;
  bool loopback = false;
  std::optional<std::vector<InterfaceAddress>> addresses;  // none: they could not be read
};

using InterfaceLister = std::function<Result<std::vector<NetInterface>>()>;
// The computer's interfaces in the system's order (getifaddrs).
Result<std::vector<NetInterface>> SystemInterfaces();

// One probe: true when host:port accepted a TCP connection within `timeout` and before the
// context ended. The connection is closed at once.
using Dialer = std::function<bool(const ScanContext& ctx, const std::string& host, int port,
                                  std::chrono::milliseconds timeout)>;
bool DialProbe(const ScanContext& ctx, const std::string& host, int port,
               std::chrono::milliseconds timeout);

// Probes .1 to .254 of every local private /24 on `port` (9100 unless from 1 to 65535).
// Never fails; an ended context returns what was found so far.
std::vector<DiscoveredPrinter> ScanLAN9100(const ScanContext& ctx, std::int64_t port,
                                           const InterfaceLister& interfaces = SystemInterfaces,
                                           const Dialer& dial = DialProbe);

// Probes the hosts with at most 64 workers, `timeout` per attempt (350 ms when below 1 ms), and
// returns those that accepted, sorted by the text of their address.
std::vector<DiscoveredPrinter> ScanHosts(const ScanContext& ctx,
                                         const std::vector<std::string>& hosts, std::int64_t port,
                                         std::chrono::milliseconds timeout,
                                         const Dialer& dial = DialProbe);

// The first three distinct "a.b.c" prefixes of private IPv4 addresses on up, non-loopback
// interfaces, in the order found; empty when the list cannot be had.
std::vector<std::string> LocalPrivateSubnets(const InterfaceLister& interfaces = SystemInterfaces);

// 10/8, 172.16/12 and 192.168/16.
bool IsPrivateIPv4(std::array<std::uint8_t, 4> ip);

}  // namespace tarnwick::printer_discovery
