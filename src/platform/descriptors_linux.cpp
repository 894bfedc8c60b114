/*
 * Opens sockets and pipes with close-on-exec and, when asked, non-blocking mode set by the
 * creating call itself, so a child started by another thread cannot inherit a descriptor in
 * between.
 */
#include "platform/descriptors.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tarnwick::platform {

SocketHandle OpenSocket(int family, int type, int protocol, Blocking blocking) {
  return ::socket(family, type | SOCK_CLOEXEC | (blocking == Blocking::No ? SOCK_NONBLOCK : 0),
                  protocol);
}

SocketHandle AcceptConnection(SocketHandle listen_fd) {
  return ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
}

bool OpenPipe(int fds[2], Blocking blocking) {
  return ::pipe2(fds, O_CLOEXEC | (blocking == Blocking::No ? O_NONBLOCK : 0)) == 0;
}

}  // namespace tarnwick::platform
