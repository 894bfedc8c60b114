/*
 * Waits with poll on the socket and, when one is given, the wake descriptor.
 */
#include "platform/socket_wait.h"

#include <poll.h>

#include <cerrno>

namespace tarnwick::platform {

SocketWait WaitForSocket(SocketHandle sock, SocketEvent event, int timeout_ms, SocketHandle wake) {
  pollfd fds[2] = {{sock, static_cast<short>(event == SocketEvent::Read ? POLLIN : POLLOUT), 0},
                   {wake, POLLIN, 0}};
  const int n = ::poll(fds, wake != kNoSocket ? 2 : 1, timeout_ms < 0 ? -1 : timeout_ms);
  if (n < 0) return errno == EINTR ? SocketWait::TimedOut : SocketWait::Failed;
  if (n == 0) return SocketWait::TimedOut;
  // Looked at before the socket, so a stop wins when both are ready; a hang-up or error on the
  // wake descriptor also counts as Woken.
  if (wake != kNoSocket && fds[1].revents != 0) return SocketWait::Woken;
  return SocketWait::Ready;
}

}  // namespace tarnwick::platform
