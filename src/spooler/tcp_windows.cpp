#include "spooler/tcp.h"

#include <fmt/format.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/condition_variable.h"
#include "platform/descriptors.h"
#include "platform/socket_wait.h"
#include "platform/stop_waker.h"
#include "platform/win32.h"
#include "platform/windows_error.h"

namespace tarnwick::spooler {
namespace {

using Clock = std::chrono::steady_clock;
using platform::SocketHandle;

// Below this the remaining dial time is not split further between a host's addresses.
constexpr auto kMinAddressShare = std::chrono::seconds(2);
constexpr std::string_view kTimeout = "i/o timeout";
constexpr std::string_view kCanceled = "operation was canceled";

// Windows' own text for a Winsock error ("no connection could be made because the target
// machine actively refused it").
std::string SocketErrorText(int err) {
  return platform::WindowsErrorText(static_cast<std::uint32_t>(err));
}

struct Endpoint {
  sockaddr_storage addr{};
  int len = 0;
};

// "1.2.3.4:9100", "[fe80::1%12]:9100".
std::string EndpointText(const sockaddr* sa) {
  char ip[INET6_ADDRSTRLEN] = {};
  if (sa->sa_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(sa);
    ::inet_ntop(AF_INET, &in->sin_addr, ip, sizeof ip);
    return fmt::format("{}:{}", ip, ntohs(in->sin_port));
  }
  if (sa->sa_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(sa);
    ::inet_ntop(AF_INET6, &in6->sin6_addr, ip, sizeof ip);
    std::string host = ip;
    // Windows names a zone by its interface index.
    if (in6->sin6_scope_id != 0) host += '%' + std::to_string(in6->sin6_scope_id);
    return fmt::format("[{}]:{}", host, ntohs(in6->sin6_port));
  }
  return "?";
}

std::vector<Endpoint> Endpoints(const addrinfo* list) {
  std::vector<Endpoint> out;
  for (const addrinfo* ai = list; ai; ai = ai->ai_next) {
    if (ai->ai_family != AF_INET && ai->ai_family != AF_INET6) continue;
    if (ai->ai_addrlen > sizeof(sockaddr_storage)) continue;
    Endpoint e;
    std::memcpy(&e.addr, ai->ai_addr, ai->ai_addrlen);
    e.len = static_cast<int>(ai->ai_addrlen);
    out.push_back(e);
  }
  return out;
}

std::string LookupError(int rc) {
  if (rc == WSAHOST_NOT_FOUND || rc == WSANO_DATA) return "no such host";
  return SocketErrorText(rc);
}

// A name lookup on a helper thread, so the dial deadline and the stop token bound the wait;
// getaddrinfo itself cannot be interrupted. An abandoned lookup frees its own result.
struct Lookup {
  std::mutex mu;
  ConditionVariable cv;
  bool done = false;
  bool abandoned = false;
  int rc = 0;
  addrinfo* result = nullptr;
};

Result<std::vector<Endpoint>> Resolve(const std::string& host, const std::string& service,
                                      Clock::time_point deadline, StopToken stop) {
  const auto fail = [&](std::string_view why) {
    return Fail(fmt::format("dial tcp: lookup {}: {}", host, why));
  };
  platform::StartSockets();
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICHOST;
  addrinfo* list = nullptr;
  if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &list) == 0) {
    auto out = Endpoints(list);
    ::freeaddrinfo(list);
    return out;
  }
  // A ":" cannot appear in a host name: no point asking the resolver.
  if (host.find(':') != std::string::npos || host.empty()) return fail("no such host");

  auto lookup = std::make_shared<Lookup>();
  const auto work = [lookup, host, service] {
    addrinfo h{};
    h.ai_family = AF_UNSPEC;
    h.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &h, &res);
    std::lock_guard lock(lookup->mu);
    if (lookup->abandoned) {
      if (res) ::freeaddrinfo(res);
      return;
    }
    lookup->rc = rc;
    lookup->result = res;
    lookup->done = true;
    lookup->cv.notify_all();
  };
  try {
    std::thread(work).detach();
  } catch (const std::system_error&) {
    work();
  }
  std::unique_lock lock(lookup->mu);
  lookup->cv.wait_until(lock, stop, deadline, [&] { return lookup->done; });
  if (!lookup->done) {
    lookup->abandoned = true;
    return fail(stop.stop_requested() ? kCanceled : kTimeout);
  }
  if (lookup->rc != 0) return fail(LookupError(lookup->rc));
  auto out = Endpoints(lookup->result);
  ::freeaddrinfo(lookup->result);
  lookup->result = nullptr;
  if (out.empty()) return fail("no such host");
  return out;
}

enum class Wait { Ready, TimedOut, Canceled };

// Waits until `fd` shows `event` (or a fault), the deadline passes or the waker fires.
Wait WaitFor(SocketHandle fd, platform::SocketEvent event, Clock::time_point deadline,
             SocketHandle wake) {
  for (;;) {
    const auto now = Clock::now();
    if (now >= deadline) return Wait::TimedOut;
    // Rounded up, so a wait never ends just short of the deadline and spins.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
    const int timeout = static_cast<int>(std::min<std::int64_t>(left.count(), 60'000));
    switch (platform::WaitForSocket(fd, event, timeout, wake)) {
      case platform::SocketWait::Ready:
      case platform::SocketWait::Failed:  // the next call reports the fault
        return Wait::Ready;
      case platform::SocketWait::Woken:
        return Wait::Canceled;
      case platform::SocketWait::TimedOut:
        break;
    }
  }
}

// Go's rule for a host with several addresses: each gets an equal share of the time left,
// but at least 2 s (or all that is left).
Clock::time_point AddressDeadline(Clock::time_point now, Clock::time_point deadline,
                                  std::size_t remaining) {
  const auto left = deadline - now;
  auto share = left / static_cast<long>(remaining);
  if (share < kMinAddressShare) share = left < kMinAddressShare ? left : kMinAddressShare;
  return now + share;
}

Result<Socket> ConnectOne(const Endpoint& ep, Clock::time_point deadline,
                          const platform::StopWaker& waker) {
  const std::string where = EndpointText(reinterpret_cast<const sockaddr*>(&ep.addr));
  const auto fail = [&](std::string_view why) {
    return Fail(fmt::format("dial tcp {}: {}", where, why));
  };
  Socket s(
      platform::OpenSocket(ep.addr.ss_family, SOCK_STREAM, IPPROTO_TCP, platform::Blocking::No));
  if (s.Fd() == platform::kNoSocket) return fail("socket: " + SocketErrorText(::WSAGetLastError()));
  if (::connect(s.Fd(), reinterpret_cast<const sockaddr*>(&ep.addr), ep.len) == 0) return s;
  if (const int err = ::WSAGetLastError(); err != WSAEWOULDBLOCK && err != WSAEINTR)
    return fail("connect: " + SocketErrorText(err));
  switch (WaitFor(s.Fd(), platform::SocketEvent::Write, deadline, waker.Fd())) {
    case Wait::TimedOut:
      return fail(kTimeout);
    case Wait::Canceled:
      return fail(kCanceled);
    case Wait::Ready:
      break;
  }
  int err = 0;
  int len = sizeof err;
  if (::getsockopt(s.Fd(), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &len) != 0)
    err = ::WSAGetLastError();
  if (err != 0) return fail("connect: " + SocketErrorText(err));
  return s;
}

std::string LocalAndPeer(SocketHandle fd) {
  sockaddr_storage local{}, peer{};
  int llen = sizeof local, plen = sizeof peer;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &llen) != 0 ||
      ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &plen) != 0) {
    return "?";
  }
  return EndpointText(reinterpret_cast<sockaddr*>(&local)) + "->" +
         EndpointText(reinterpret_cast<sockaddr*>(&peer));
}

}  // namespace

Socket& Socket::operator=(Socket&& other) noexcept {
  if (this != &other) {
    if (fd_ != platform::kNoSocket) ::closesocket(fd_);
    fd_ = other.Release();
  }
  return *this;
}

Socket::~Socket() {
  if (fd_ != platform::kNoSocket) ::closesocket(fd_);  // a failing close is of no use here
}

Result<Socket> DialTCP(std::string_view host, std::int64_t port, Clock::time_point deadline,
                       StopToken stop) {
  if (port < 0 || port > 65535)
    return Fail(fmt::format("dial tcp: address {}: invalid port", port));
  if (stop.stop_requested())
    return Fail(fmt::format("dial tcp {}: {}", DialAddress(host, port), kCanceled));
  if (Clock::now() >= deadline) {
    return Fail(fmt::format("dial tcp {}: {}", DialAddress(host, port), kTimeout));
  }
  auto eps = Resolve(std::string(host), std::to_string(port), deadline, stop);
  if (!eps) return std::unexpected(eps.error());

  const platform::StopWaker waker(stop);
  std::optional<Error> first;
  for (std::size_t i = 0; i < eps->size(); ++i) {
    const auto now = Clock::now();
    if (now >= deadline) {
      if (!first) first = Error{fmt::format("dial tcp {}: {}", DialAddress(host, port), kTimeout)};
      break;
    }
    auto conn = ConnectOne((*eps)[i], AddressDeadline(now, deadline, eps->size() - i), waker);
    if (conn) return conn;
    if (!first) first = conn.error();
    if (stop.stop_requested()) break;
  }
  return std::unexpected(*first);
}

std::string Socket::Ends() const { return LocalAndPeer(fd_); }

Result<void> Socket::SendAll(std::string_view data, Clock::time_point deadline, std::size_t& sent) {
  sent = 0;
  while (sent < data.size()) {
    if (WaitFor(fd_, platform::SocketEvent::Write, deadline, platform::kNoSocket) ==
        Wait::TimedOut) {
      return Fail(ErrorKind::Timeout, std::string(kTimeout));
    }
    const int chunk = static_cast<int>(std::min<std::size_t>(data.size() - sent, INT_MAX));
    const int n = ::send(fd_, data.data() + sent, chunk, 0);
    if (n == SOCKET_ERROR) {
      const int err = ::WSAGetLastError();
      if (err == WSAEWOULDBLOCK || err == WSAEINTR) continue;
      return Fail(ErrorKind::Io, "write: " + SocketErrorText(err));
    }
    sent += static_cast<std::size_t>(n);
  }
  return {};
}

}  // namespace tarnwick::spooler
