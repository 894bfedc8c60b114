/*
 * Blocks in poll on the client's socket and the wake descriptor together, with no timeout, and
 * peeks at the socket to tell an end of stream from more data.
 */
#include "webui/client_watch.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

namespace tarnwick::webui {
namespace {

#ifdef POLLRDHUP
constexpr short kHangupEvents = POLLIN | POLLRDHUP;
#else
constexpr short kHangupEvents = POLLIN;
#endif

}  // namespace

bool WaitForClientHangup(platform::SocketHandle sock, platform::SocketHandle wake) {
  for (;;) {
    pollfd fds[2] = {{sock, kHangupEvents, 0}, {wake, POLLIN, 0}};
    const int n = ::poll(fds, 2, -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // Checked first, so a requested end wins over a hangup seen in the same poll.
    if (fds[1].revents != 0) return false;
    if ((fds[0].revents & (POLLHUP | POLLERR)) != 0) return true;
#ifdef POLLRDHUP
    if ((fds[0].revents & POLLRDHUP) != 0) return true;
#endif
    char byte;
    const ssize_t got = ::recv(sock, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (got == 0) return true;
    if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    // An error such as a reset counts as a hangup; a byte waiting ends the watch with false.
    return got < 0;
  }
}

}  // namespace tarnwick::webui
