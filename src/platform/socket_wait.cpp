#include "platform/socket_wait.h"

#include <algorithm>
#include <cstdint>

namespace tarnwick::platform {

SocketWait WaitForSocketUntil(SocketHandle sock, SocketEvent event,
                              std::chrono::steady_clock::time_point deadline, SocketHandle wake) {
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return SocketWait::TimedOut;
    // Rounded up, so a wait never ends just short of the deadline and spins.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
    const int timeout = static_cast<int>(std::min<std::int64_t>(left.count(), 60'000));
    const SocketWait got = WaitForSocket(sock, event, timeout, wake);
    if (got != SocketWait::TimedOut) return got;
  }
}

}  // namespace tarnwick::platform
