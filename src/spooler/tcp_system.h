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

// "1.2.3.4:9100", "[fe80::1%eth0]:9100".
std::string EndpointText(const Endpoint& endpoint);

enum class Connecting { Done, Underway };

// Opens a non-blocking TCP socket for `endpoint`'s family; the error reads "socket: <reason>".
Result<platform::SocketHandle> OpenStream(const Endpoint& endpoint);
// Starts connecting `sock`; the error reads "connect: <reason>".
Result<Connecting> StartConnect(platform::SocketHandle sock, const Endpoint& endpoint);
// How a connect that was under way ended, once the socket shows writable or failed; the error
// reads "connect: <reason>".
Result<void> ConnectOutcome(platform::SocketHandle sock);

// Writes what fits without waiting: the count, 0 when the call would block or was interrupted.
// The error reads "write: <reason>"; a peer that has gone raises no signal.
Result<std::size_t> SendSome(platform::SocketHandle sock, std::string_view data);

// "local->peer" addresses of a connection; "?" when the system cannot tell.
std::string LocalAndPeer(platform::SocketHandle sock);

void CloseSocket(platform::SocketHandle sock);

}  // namespace tarnwick::spooler::tcp_system
