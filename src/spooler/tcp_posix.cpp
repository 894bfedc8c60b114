#include <arpa/inet.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/text.h"
#include "platform/descriptors.h"
#include "spooler/tcp_system.h"

namespace tarnwick::spooler::tcp_system {
namespace {

static_assert(sizeof(sockaddr_storage) <= sizeof(Endpoint::addr));

// The system's text for an errno, starting in lower case ("connection refused").
std::string ErrnoText(int err) { return text::LowerFirst(std::strerror(err)); }

sockaddr_storage AddressOf(const Endpoint& ep) {
  sockaddr_storage addr{};
  std::memcpy(&addr, ep.addr.data(), ep.len);
  return addr;
}

std::string LookupError(int rc) {
  if (rc == EAI_NONAME || rc == EAI_NODATA) return "no such host";
  if (rc == EAI_SYSTEM) return ErrnoText(errno);
  return gai_strerror(rc);
}

// getaddrinfo for TCP, only IPv4 and IPv6 addresses kept; the reason on failure.
Result<std::vector<Endpoint>> AddressesOf(const std::string& host, const std::string& service,
                                          int flags) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = flags | AI_NUMERICSERV;
  addrinfo* list = nullptr;
  if (const int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &list); rc != 0)
    return Fail(LookupError(rc));
  std::vector<Endpoint> out;
  for (const addrinfo* ai = list; ai; ai = ai->ai_next) {
    if (ai->ai_family != AF_INET && ai->ai_family != AF_INET6) continue;
    if (ai->ai_addrlen > sizeof(sockaddr_storage)) continue;
    Endpoint& e = out.emplace_back();
    std::memcpy(e.addr.data(), ai->ai_addr, ai->ai_addrlen);
    e.len = ai->ai_addrlen;
  }
  freeaddrinfo(list);
  return out;
}

std::optional<Endpoint> EndOf(decltype(&::getsockname) name_of, platform::SocketHandle sock) {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  if (name_of(sock, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return std::nullopt;
  Endpoint e;
  std::memcpy(e.addr.data(), &addr, sizeof addr);
  e.len = len;
  return e;
}

}  // namespace

std::optional<std::vector<Endpoint>> NumericEndpoints(const std::string& host,
                                                      const std::string& service) {
  auto found = AddressesOf(host, service, AI_NUMERICHOST);
  if (!found) return std::nullopt;
  return std::move(*found);
}

Result<std::vector<Endpoint>> LookUpEndpoints(const std::string& host, const std::string& service) {
  return AddressesOf(host, service, 0);
}

std::optional<EndpointName> NameOf(const Endpoint& endpoint) {
  const sockaddr_storage addr = AddressOf(endpoint);
  char ip[INET6_ADDRSTRLEN] = {};
  if (addr.ss_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(&addr);
    inet_ntop(AF_INET, &in->sin_addr, ip, sizeof ip);
    return EndpointName{ip, ntohs(in->sin_port)};
  }
  if (addr.ss_family != AF_INET6) return std::nullopt;
  const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&addr);
  inet_ntop(AF_INET6, &in6->sin6_addr, ip, sizeof ip);
  std::string host = ip;
  char zone[IF_NAMESIZE] = {};
  if (in6->sin6_scope_id != 0) {
    host += '%';
    host += if_indextoname(in6->sin6_scope_id, zone) ? std::string(zone)
                                                     : std::to_string(in6->sin6_scope_id);
  }
  return EndpointName{host, ntohs(in6->sin6_port)};
}

std::optional<Endpoint> LocalEnd(platform::SocketHandle sock) { return EndOf(::getsockname, sock); }

std::optional<Endpoint> PeerEnd(platform::SocketHandle sock) { return EndOf(::getpeername, sock); }

Result<platform::SocketHandle> OpenStream(const Endpoint& endpoint) {
  const int fd = platform::OpenSocket(AddressOf(endpoint).ss_family, SOCK_STREAM, IPPROTO_TCP,
                                      platform::Blocking::No);
  if (fd < 0) return Fail(ErrnoText(errno));
  return fd;
}

Result<Connecting> StartConnect(platform::SocketHandle sock, const Endpoint& endpoint) {
  const sockaddr_storage addr = AddressOf(endpoint);
  if (::connect(sock, reinterpret_cast<const sockaddr*>(&addr),
                static_cast<socklen_t>(endpoint.len)) == 0)
    return Connecting::Done;
  if (errno != EINPROGRESS && errno != EINTR) return Fail(ErrnoText(errno));
  return Connecting::Underway;
}

Result<void> ConnectOutcome(platform::SocketHandle sock) {
  int err = 0;
  socklen_t len = sizeof err;
  if (::getsockopt(sock, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
  if (err != 0) return Fail(ErrnoText(err));
  return {};
}

Result<std::size_t> SendSome(platform::SocketHandle sock, std::string_view data) {
  const auto n = ::send(sock, data.data(), data.size(), MSG_NOSIGNAL);
  if (n >= 0) return static_cast<std::size_t>(n);
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
  return Fail(ErrnoText(errno));
}

void CloseSocket(platform::SocketHandle sock) { ::close(sock); }

}  // namespace tarnwick::spooler::tcp_system
