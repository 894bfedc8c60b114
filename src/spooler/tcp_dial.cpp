#include <fmt/format.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/condition_variable.h"
#include "platform/socket_wait.h"
#include "platform/stop_waker.h"
#include "spooler/tcp.h"
#include "spooler/tcp_system.h"

namespace tarnwick::spooler {
namespace {

using Clock = std::chrono::steady_clock;
using platform::SocketHandle;
using tcp_system::Endpoint;

// Below this the remaining dial time is not split further between a host's addresses.
constexpr auto kMinAddressShare = std::chrono::seconds(2);
constexpr std::string_view kTimeout = "i/o timeout";
constexpr std::string_view kCanceled = "operation was canceled";

// A name lookup on a helper thread, so the dial deadline and the stop token bound the wait; the
// resolver itself cannot be interrupted. An abandoned lookup's result goes with the last owner.
struct Lookup {
  std::mutex mu;
  ConditionVariable cv;
  std::optional<Result<std::vector<Endpoint>>> result;
};

Result<std::vector<Endpoint>> Resolve(const std::string& host, const std::string& service,
                                      Clock::time_point deadline, StopToken stop) {
  const auto fail = [&](std::string_view why) {
    return Fail(fmt::format("dial tcp: lookup {}: {}", host, why));
  };
  if (auto numeric = tcp_system::NumericEndpoints(host, service)) return std::move(*numeric);
  // A ":" cannot appear in a host name: no point asking the resolver.
  if (host.find(':') != std::string::npos || host.empty()) return fail("no such host");

  auto lookup = std::make_shared<Lookup>();
  const auto work = [lookup, host, service] {
    auto found = tcp_system::LookUpEndpoints(host, service);
    std::lock_guard lock(lookup->mu);
    lookup->result = std::move(found);
    lookup->cv.notify_all();
  };
  try {
    std::thread(work).detach();
  } catch (const std::system_error&) {
    work();
  }
  std::unique_lock lock(lookup->mu);
  lookup->cv.wait_until(lock, stop, deadline, [&] { return lookup->result.has_value(); });
  if (!lookup->result) return fail(stop.stop_requested() ? kCanceled : kTimeout);
  auto& found = *lookup->result;
  if (!found) return fail(found.error().message);
  if (found->empty()) return fail("no such host");
  return std::move(*found);
}

// "1.2.3.4:9100", "[fe80::1%eth0]:9100".
std::string EndpointText(const Endpoint& endpoint) {
  const auto name = tcp_system::NameOf(endpoint);
  return name ? DialAddress(name->ip, name->port) : "?";
}

enum class Wait { Ready, TimedOut, Canceled };

// Waits until `sock` turns writable (or fails), the deadline passes or the waker fires.
Wait WaitWritable(SocketHandle sock, Clock::time_point deadline, SocketHandle wake) {
  switch (platform::WaitForSocketUntil(sock, platform::SocketEvent::Write, deadline, wake)) {
    case platform::SocketWait::Ready:
    case platform::SocketWait::Failed:  // the next call reports the fault
      return Wait::Ready;
    case platform::SocketWait::Woken:
      return Wait::Canceled;
    case platform::SocketWait::TimedOut:
      break;
  }
  return Wait::TimedOut;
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
  const std::string where = EndpointText(ep);
  const auto fail = [&](std::string_view why) {
    return Fail(fmt::format("dial tcp {}: {}", where, why));
  };
  auto opened = tcp_system::OpenStream(ep);
  if (!opened) return fail("socket: " + opened.error().message);
  Socket s(*opened);
  auto started = tcp_system::StartConnect(s.Fd(), ep);
  if (!started) return fail("connect: " + started.error().message);
  if (*started == tcp_system::Connecting::Done) return s;
  switch (WaitWritable(s.Fd(), deadline, waker.Fd())) {
    case Wait::TimedOut:
      return fail(kTimeout);
    case Wait::Canceled:
      return fail(kCanceled);
    case Wait::Ready:
      break;
  }
  if (auto connected = tcp_system::ConnectOutcome(s.Fd()); !connected) {
    return fail("connect: " + connected.error().message);
  }
  return s;
}

}  // namespace

Socket& Socket::operator=(Socket&& other) noexcept {
  if (this != &other) {
    if (fd_ != platform::kNoSocket) tcp_system::CloseSocket(fd_);
    fd_ = other.Release();
  }
  return *this;
}

Socket::~Socket() {
  if (fd_ != platform::kNoSocket) tcp_system::CloseSocket(fd_);  // a failing close helps no one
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

std::string Socket::Ends() const {
  const auto local = tcp_system::LocalEnd(fd_);
  const auto peer = local ? tcp_system::PeerEnd(fd_) : std::nullopt;
  if (!peer) return "?";
  return EndpointText(*local) + "->" + EndpointText(*peer);
}

Result<void> Socket::SendAll(std::string_view data, Clock::time_point deadline, std::size_t& sent) {
  sent = 0;
  while (sent < data.size()) {
    if (WaitWritable(fd_, deadline, platform::kNoSocket) == Wait::TimedOut) {
      return Fail(ErrorKind::Timeout, std::string(kTimeout));
    }
    auto n = tcp_system::SendSome(fd_, data.substr(sent));
    if (!n) return Fail(ErrorKind::Io, "write: " + n.error().message);
    sent += *n;
  }
  return {};
}

}  // namespace tarnwick::spooler
