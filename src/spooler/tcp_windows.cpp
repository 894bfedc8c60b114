/*
 * Wraps Winsock for the TCP dialer. Addresses come out of getaddrinfo as Endpoint bytes, and
 * OpenStream, StartConnect and NameOf turn those bytes back into a sockaddr. A dial then runs
 * OpenStream, StartConnect and, if that is still under way, ConnectOutcome once the socket is
 * ready. No state is kept here between calls, but Winsock must have been started, which only
 * NumericEndpoints does.
 */
#include <ws2tcpip.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

#include "platform/descriptors.h"
#include "platform/win32.h"
#include "platform/windows_error.h"
#include "spooler/tcp_system.h"

namespace tarnwick::spooler::tcp_system {
namespace {

// EndOf copies a whole sockaddr_storage into addr, and AddressesOf accepts lengths up to that
// size, so a smaller array would be overrun.
static_assert(sizeof(sockaddr_storage) <= sizeof(Endpoint::addr));

// Windows' own text for a Winsock error ("no connection could be made because the target
// machine actively refused it").
std::string SocketErrorText(int err) {
  return platform::WindowsErrorText(static_cast<std::uint32_t>(err));
}

// A copy, because the byte array has no alignment promise and can't simply be cast to a sockaddr.
// Bytes past len stay zero, so an empty Endpoint reads as family 0, which NameOf answers with
// nothing. len must not exceed the size of sockaddr_storage.
sockaddr_storage AddressOf(const Endpoint& ep) {
  sockaddr_storage addr{};
  std::memcpy(&addr, ep.addr.data(), ep.len);
  return addr;
}

std::string LookupError(int rc) {
  if (rc == WSAHOST_NOT_FOUND || rc == WSANO_DATA) return "no such host";
  return SocketErrorText(rc);
}

// getaddrinfo for TCP, only IPv4 and IPv6 addresses kept; the reason on failure.
Result<std::vector<Endpoint>> AddressesOf(const std::string& host, const std::string& service,
                                          int flags) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // Without a socket type getaddrinfo may list the same address once per type, and a dialer would
  // try it repeatedly.
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = flags;
  addrinfo* list = nullptr;
  if (const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list); rc != 0)
    return Fail(LookupError(rc));
  std::vector<Endpoint> out;
  for (const addrinfo* ai = list; ai; ai = ai->ai_next) {
    // Skipping can leave the list empty, which still counts as success, so callers must be ready
    // for zero endpoints.
    if (ai->ai_family != AF_INET && ai->ai_family != AF_INET6) continue;
    if (ai->ai_addrlen > sizeof(sockaddr_storage)) continue;
    Endpoint& e = out.emplace_back();
    std::memcpy(e.addr.data(), ai->ai_addr, ai->ai_addrlen);
    e.len = ai->ai_addrlen;
  }
  ::freeaddrinfo(list);
  return out;
}

// getsockname and getpeername share one signature, so the caller passes the one it wants. len goes
// in as the room available and comes back as the length used.
std::optional<Endpoint> EndOf(decltype(&::getsockname) name_of, platform::SocketHandle sock) {
  sockaddr_storage addr{};
  int len = sizeof addr;
  if (name_of(sock, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return std::nullopt;
  Endpoint e;
  std::memcpy(e.addr.data(), &addr, sizeof addr);
  e.len = static_cast<std::size_t>(len);
  return e;
}

}  // namespace

// Every dial asks here first, so Winsock is started before any other of its calls.
std::optional<std::vector<Endpoint>> NumericEndpoints(const std::string& host,
                                                      const std::string& service) {
  platform::StartSockets();
  // AI_NUMERICHOST makes a name fail at once instead of going to the resolver, so this call does
  // not wait on the network. Any failure becomes nothing, its reason dropped.
  auto found = AddressesOf(host, service, AI_NUMERICHOST);
  if (!found) return std::nullopt;
  return std::move(*found);
}

// Relies on an earlier NumericEndpoints call for Winsock's start.
Result<std::vector<Endpoint>> LookUpEndpoints(const std::string& host, const std::string& service) {
  return AddressesOf(host, service, 0);
}

// Windows names a zone by its interface index.
std::optional<EndpointName> NameOf(const Endpoint& endpoint) {
  const sockaddr_storage addr = AddressOf(endpoint);
  char ip[INET6_ADDRSTRLEN] = {};
  if (addr.ss_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(&addr);
    ::inet_ntop(AF_INET, &in->sin_addr, ip, sizeof ip);
    // Ports are held in network byte order: 9100 is stored as 0x23 0x8C and would read as 35875
    // without ntohs.
    return EndpointName{ip, ntohs(in->sin_port)};
  }
  if (addr.ss_family != AF_INET6) return std::nullopt;
  const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&addr);
  ::inet_ntop(AF_INET6, &in6->sin6_addr, ip, sizeof ip);
  std::string host = ip;
  // Scope 12 gives "fe80::1%12"; scope 0 means no zone and adds no suffix.
  if (in6->sin6_scope_id != 0) host += '%' + std::to_string(in6->sin6_scope_id);
  return EndpointName{host, ntohs(in6->sin6_port)};
}

std::optional<Endpoint> LocalEnd(platform::SocketHandle sock) { return EndOf(::getsockname, sock); }

std::optional<Endpoint> PeerEnd(platform::SocketHandle sock) { return EndOf(::getpeername, sock); }

Result<platform::SocketHandle> OpenStream(const Endpoint& endpoint) {
  const platform::SocketHandle sock = platform::OpenSocket(
      AddressOf(endpoint).ss_family, SOCK_STREAM, IPPROTO_TCP, platform::Blocking::No);
  if (sock == platform::kNoSocket) return Fail(SocketErrorText(::WSAGetLastError()));
  return sock;
}

Result<Connecting> StartConnect(platform::SocketHandle sock, const Endpoint& endpoint) {
  const sockaddr_storage addr = AddressOf(endpoint);
  if (::connect(sock, reinterpret_cast<const sockaddr*>(&addr), static_cast<int>(endpoint.len)) ==
      0)
    return Connecting::Done;
  // On a non-blocking socket WSAEWOULDBLOCK is the normal answer: the connect goes on in the
  // background and ConnectOutcome tells its result.
  if (const int err = ::WSAGetLastError(); err != WSAEWOULDBLOCK && err != WSAEINTR)
    return Fail(SocketErrorText(err));
  return Connecting::Underway;
}

Result<void> ConnectOutcome(platform::SocketHandle sock) {
  int err = 0;
  int len = sizeof err;
  // SO_ERROR holds the result of the background connect, 0 for success. If the query itself fails,
  // its own error takes that place and is reported the same way.
  if (::getsockopt(sock, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &len) != 0)
    err = ::WSAGetLastError();
  if (err != 0) return Fail(SocketErrorText(err));
  return {};
}

Result<std::size_t> SendSome(platform::SocketHandle sock, std::string_view data) {
  // send takes an int length, so larger data is cut to INT_MAX bytes; the returned count tells the
  // caller where to resume.
  const int chunk = static_cast<int>(std::min<std::size_t>(data.size(), INT_MAX));
  const int n = ::send(sock, data.data(), chunk, 0);
  if (n != SOCKET_ERROR) return static_cast<std::size_t>(n);
  const int err = ::WSAGetLastError();
  if (err == WSAEWOULDBLOCK || err == WSAEINTR) return 0;
  return Fail(SocketErrorText(err));
}

void CloseSocket(platform::SocketHandle sock) { ::closesocket(sock); }

}  // namespace tarnwick::spooler::tcp_system
