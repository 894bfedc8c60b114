#include "platform/descriptors.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace tarnwick::platform {
namespace {

// macOS has no flags for these at creation, so they are set right after; the children this
// program starts close every descriptor they are not handed anyway (POSIX_SPAWN_CLOEXEC_DEFAULT).
bool Prepare(int fd, Blocking blocking) {
  if (::fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) return false;
  if (blocking == Blocking::No) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return false;
  }
  return true;
}

int Prepared(int fd, Blocking blocking) {
  if (fd < 0 || Prepare(fd, blocking)) return fd;
  const int err = errno;
  ::close(fd);
  errno = err;
  return -1;
}

}  // namespace

SocketHandle OpenSocket(int family, int type, int protocol, Blocking blocking) {
  return Prepared(::socket(family, type, protocol), blocking);
}

SocketHandle AcceptConnection(SocketHandle listen_fd) {
  return Prepared(::accept(listen_fd, nullptr, nullptr), Blocking::Yes);
}

bool OpenPipe(int fds[2], Blocking blocking) {
  if (::pipe(fds) != 0) return false;
  if (Prepare(fds[0], blocking) && Prepare(fds[1], blocking)) return true;
  const int err = errno;
  ::close(fds[0]);
  ::close(fds[1]);
  errno = err;
  return false;
}

}  // namespace tarnwick::platform
