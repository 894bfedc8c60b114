#include "testing/loopback.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <mutex>
#include <random>

#include "platform/descriptors.h"

namespace tarnwick::testing {

sockaddr_in LoopbackAddress(int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return addr;
}

int ConnectLoopback(int port) {
  const int fd = platform::OpenSocket(AF_INET, SOCK_STREAM);
  if (fd < 0) return -1;
  const sockaddr_in sa = LoopbackAddress(port);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

Listener::Listener(int backlog) {
  fd_ = platform::OpenSocket(AF_INET, SOCK_STREAM);
  if (fd_ < 0) return;
  sockaddr_in addr = LoopbackAddress(0);
  socklen_t len = sizeof addr;
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(fd_, backlog) != 0 ||
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(fd_);
    fd_ = -1;
    return;
  }
  port_ = ntohs(addr.sin_port);
}

Listener::~Listener() {
  if (fd_ >= 0) ::close(fd_);
}

// Ports the system hands out by itself (for a bind to port 0 and for every outgoing connection)
// lie above 32767 on Linux and macOS; a port from below that range can only be taken by another
// program choosing it on purpose between this check and its use.
int FreePort() {
  constexpr int kFirst = 20000;
  constexpr int kLast = 32767;
  static std::mutex mu;
  static std::mt19937 pick{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    int port;
    {
      std::lock_guard lock(mu);
      port = std::uniform_int_distribution<int>(kFirst, kLast)(pick);
    }
    const int fd = platform::OpenSocket(AF_INET, SOCK_STREAM);
    if (fd < 0) break;
    const sockaddr_in addr = LoopbackAddress(port);
    const bool free = ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    if (free) return port;
  }
  return Listener().Port();
}

}  // namespace tarnwick::testing
