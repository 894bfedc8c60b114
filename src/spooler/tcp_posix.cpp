#include <arpa/inet.h>
#include <fmt/format.h>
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

// "1.2.3.4:9100", "[fe80::1%eth0]:9100".
std::string AddressText(const sockaddr* sa) {
  char ip[INET6_ADDRSTRLEN] = {};
  if (sa->sa_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(sa);
    inet_ntop(AF_INET, &in->sin_addr, ip, sizeof ip);
    return fmt::format("{}:{}", ip, ntohs(in->sin_port));
  }
  if (sa->sa_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(sa);
    inet_ntop(AF_INET6, &in6->sin6_addr, ip, sizeof ip);
    std::string host = ip;
    char zone[IF_NAMESIZE] = {};
    if (in6->sin6_scope_id != 0) {
      host += '%';
      host += if_indextoname(in6->sin6_scope_id, zone) ? std::string(zone)
                                                       : std::to_string(in6->sin6_scope_id);
    }
    return fmt::format("[{}]:{}", host, ntohs(in6->sin6_port));
  }
  return "?";
}

// getaddrinfo for TCP, only IPv4 and IPv6 addresses kept; the system's code on failure.
int AddressesOf(const std::string& host, const std::string& service, int flags,
                std::vector<Endpoint>& out) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = flags;
  addrinfo* list = nullptr;
  if (const int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &list); rc != 0) return rc;
  for (const addrinfo* ai = list; ai; ai = ai->ai_next) {
    if (ai->ai_family != AF_INET && ai->ai_family != AF_INET6) continue;
    if (ai->ai_addrlen > sizeof(sockaddr_storage)) continue;
    Endpoint& e = out.emplace_back();
    std::memcpy(e.addr.data(), ai->ai_addr, ai->ai_addrlen);
    e.len = ai->ai_addrlen;
  }
  freeaddrinfo(list);
  return 0;
}

std::string LookupError(int rc) {
  if (rc == EAI_NONAME || rc == EAI_NODATA) return "no such host";
  if (rc == EAI_SYSTEM) return ErrnoText(errno);
  return gai_strerror(rc);
}

}  // namespace

std::optional<std::vector<Endpoint>> NumericEndpoints(const std::string& host,
                                                      const std::string& service) {
  std::vector<Endpoint> out;
  if (AddressesOf(host, service, AI_NUMERICHOST | AI_NUMERICSERV, out) != 0) return std::nullopt;
  return out;
}

Result<std::vector<Endpoint>> LookUpEndpoints(const std::string& host, const std::string& service) {
  std::vector<Endpoint> out;
  if (const int rc = AddressesOf(host, service, AI_NUMERICSERV, out); rc != 0)
    return Fail(LookupError(rc));
  return out;
}

std::string EndpointText(const Endpoint& endpoint) {
  const sockaddr_storage addr = AddressOf(endpoint);
  return AddressText(reinterpret_cast<const sockaddr*>(&addr));
}

Result<platform::SocketHandle> OpenStream(const Endpoint& endpoint) {
  const int fd = platform::OpenSocket(AddressOf(endpoint).ss_family, SOCK_STREAM, IPPROTO_TCP,
                                      platform::Blocking::No);
  if (fd < 0) return Fail("socket: " + ErrnoText(errno));
  return fd;
}

Result<Connecting> StartConnect(platform::SocketHandle sock, const Endpoint& endpoint) {
  const sockaddr_storage addr = AddressOf(endpoint);
  if (::connect(sock, reinterpret_cast<const sockaddr*>(&addr),
                static_cast<socklen_t>(endpoint.len)) == 0)
    return Connecting::Done;
  if (errno != EINPROGRESS && errno != EINTR) return Fail("connect: " + ErrnoText(errno));
  return Connecting::Underway;
}

Result<void> ConnectOutcome(platform::SocketHandle sock) {
  int err = 0;
  socklen_t len = sizeof err;
  if (::getsockopt(sock, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
  if (err != 0) return Fail("connect: " + ErrnoText(err));
  return {};
}

Result<std::size_t> SendSome(platform::SocketHandle sock, std::string_view data) {
  const auto n = ::send(sock, data.data(), data.size(), MSG_NOSIGNAL);
  if (n >= 0) return static_cast<std::size_t>(n);
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
  return Fail("write: " + ErrnoText(errno));
}

std::string LocalAndPeer(platform::SocketHandle sock) {
  sockaddr_storage local{}, peer{};
  socklen_t llen = sizeof local, plen = sizeof peer;
  if (::getsockname(sock, reinterpret_cast<sockaddr*>(&local), &llen) != 0 ||
      ::getpeername(sock, reinterpret_cast<sockaddr*>(&peer), &plen) != 0) {
    return "?";
  }
  return AddressText(reinterpret_cast<sockaddr*>(&local)) + "->" +
         AddressText(reinterpret_cast<sockaddr*>(&peer));
}

void CloseSocket(platform::SocketHandle sock) { ::close(sock); }

}  // namespace tarnwick::spooler::tcp_system
