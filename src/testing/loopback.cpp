#include "testing/loopback.h"

#include <mutex>
#include <random>

namespace tarnwick::testing {

Listener::Listener(int backlog) {
  fd_ = BindLoopback(0);
  if (fd_ == platform::kNoSocket) return;
  port_ = LocalPort(fd_);
  if (port_ == 0 || !StartListening(fd_, backlog)) {
    CloseSocket(fd_);
    fd_ = platform::kNoSocket;
    port_ = 0;
  }
}

Listener::~Listener() {
  if (fd_ != platform::kNoSocket) CloseSocket(fd_);
}

// Ports the system hands out by itself (for a bind to port 0 and for every outgoing connection)
// lie above 32767 on Linux, macOS and Windows; a port from below that range can only be taken by
// another program choosing it on purpose between this check and its use.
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
    const SocketHandle sock = BindLoopback(port);
    if (sock == platform::kNoSocket) continue;
    CloseSocket(sock);
    return port;
  }
  return Listener().Port();
}

}  // namespace tarnwick::testing
