#include "webui/client_watch.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "webui/connection.h"

namespace tarnwick::webui {
namespace {

#ifdef POLLRDHUP
constexpr short kHangupEvents = POLLIN | POLLRDHUP;
#else
constexpr short kHangupEvents = POLLIN;
#endif

// Waits until the client hangs up (true) or `wake` becomes readable (false). Bytes the client
// sends after its request end the watch too: they keep the socket readable, so an end of the
// stream could no longer be told from them.
bool WaitForHangup(int sock, int wake) {
  for (;;) {
    pollfd fds[2] = {{sock, kHangupEvents, 0}, {wake, POLLIN, 0}};
    const int n = ::poll(fds, 2, -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (fds[1].revents != 0) return false;
    if ((fds[0].revents & (POLLHUP | POLLERR)) != 0) return true;
#ifdef POLLRDHUP
    if ((fds[0].revents & POLLRDHUP) != 0) return true;
#endif
    char byte;
    const ssize_t got = ::recv(sock, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (got == 0) return true;
    if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    return got < 0;
  }
}

}  // namespace

ClientHangupWatch::ClientHangupWatch() {
  const Connection* conn = Connection::Current();
  if (conn == nullptr) return;
  if (::pipe(wake_) != 0) {
    wake_[0] = wake_[1] = -1;
    return;
  }
  ::fcntl(wake_[0], F_SETFD, FD_CLOEXEC);
  ::fcntl(wake_[1], F_SETFD, FD_CLOEXEC);
  try {
    watcher_ = std::thread([this, sock = conn->Socket()] {
      if (WaitForHangup(sock, wake_[0])) hung_up_.request_stop();
    });
  } catch (const std::system_error&) {  // NOLINT(bugprone-empty-catch)
    // Without a watcher the work simply runs to its own deadline.
  }
}

ClientHangupWatch::~ClientHangupWatch() {
  if (watcher_.joinable()) {
    const char byte = 0;
    while (::write(wake_[1], &byte, 1) < 0 && errno == EINTR) {
    }
    watcher_.join();
  }
  if (wake_[0] >= 0) ::close(wake_[0]);
  if (wake_[1] >= 0) ::close(wake_[1]);
}

}  // namespace tarnwick::webui
