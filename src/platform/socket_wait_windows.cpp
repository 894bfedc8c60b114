#include "platform/socket_wait.h"

#include "platform/win32.h"

namespace tarnwick::platform {
namespace {

fd_set SetOf(SocketHandle sock) {
  fd_set set{};
  if (sock != kNoSocket) {
    set.fd_array[0] = sock;
    set.fd_count = 1;
  }
  return set;
}

}  // namespace

// select() rather than WSAPoll: before Windows 10 2004 WSAPoll never reported a failed connect,
// which select shows in its exception set.
SocketWait WaitForSocket(SocketHandle sock, SocketEvent event, int timeout_ms, SocketHandle wake) {
  fd_set readable = SetOf(event == SocketEvent::Read ? sock : kNoSocket);
  fd_set writable = SetOf(event == SocketEvent::Write ? sock : kNoSocket);
  fd_set failed = SetOf(sock);
  if (wake != kNoSocket) readable.fd_array[readable.fd_count++] = wake;
  timeval limit{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
  const int n = ::select(0, &readable, &writable, &failed, timeout_ms < 0 ? nullptr : &limit);
  if (n < 0) return ::WSAGetLastError() == WSAEINTR ? SocketWait::TimedOut : SocketWait::Failed;
  if (n == 0) return SocketWait::TimedOut;
  if (wake != kNoSocket && ::__WSAFDIsSet(wake, &readable) != 0) return SocketWait::Woken;
  return SocketWait::Ready;
}

}  // namespace tarnwick::platform
