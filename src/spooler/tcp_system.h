// The socket calls behind the TCP dialer and Socket, one file per system (tcp_posix.cpp,
// tcp_windows.cpp). The lookup thread, the deadlines and the order addresses are tried in live in
// tcp_dial.cpp and read the same on every system.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "platform/socket_handle.h"

namespace tarnwick::spooler::tcp_system {

// One address of a host as the system holds it: a socket address's bytes (room for any family).
struct Endpoint {
  std::array<std::byte, 128> addr{};
  std::size_t len = 0;
};

// The addresses of a host written as a numeric IPv4 or IPv6 address; nothing for a name.
std::optional<std::vector<Endpoint>> NumericEndpoints(const std::string& host,
                                                      const std::string& service);
// Asks the system's resolver, however long it takes. Only IPv4 and IPv6 addresses are kept; the
// error holds the reason alone ("no such host").
Result<std::vector<Endpoint>> LookUpEndpoints(const std::string& host, const std::string& service);

// An endpoint's numeric address ("1.2.3.4", "fe80::1%eth0") and port.
struct EndpointName {
  std::string ip;
  std::uint16_t port = 0;
};
// Nothing for a family other than IPv4 and IPv6.
std::optional<EndpointName> NameOf(const Endpoint& endpoint);

// This end and the far end of a connected socket; nothing when the system cannot tell.
std::optional<Endpoint> LocalEnd(platform::SocketHandle sock);
std::optional<Endpoint> PeerEnd(platform::SocketHandle sock);

enum class Connecting { Done, Underway };

// The errors below hold the system's reason alone ("connection refused").

// Opens a non-blocking TCP socket for `endpoint`'s family.
Result<platform::SocketHandle> OpenStream(const Endpoint& endpoint);
// Starts connecting `sock`.
Result<Connecting> StartConnect(platform::SocketHandle sock, const Endpoint& endpoint);
// How a connect that was under way ended, once the socket shows writable or failed.
Result<void> ConnectOutcome(platform::SocketHandle sock);
// Writes what fits without waiting: the count, 0 when the call would block or was interrupted.
// A peer that has gone raises no signal.
Result<std::size_t> SendSome(platform::SocketHandle sock, std::string_view data);

void CloseSocket(platform::SocketHandle sock);

}  // namespace tarnwick::spooler::tcp_system
