#include "platform/descriptors.h"

#include <mutex>

#include "platform/win32.h"

namespace tarnwick::platform {

void StartSockets() {
  // Never cleaned up: sockets are used until the process ends, which releases Winsock anyway.
  static std::once_flag once;
  std::call_once(once, [] {
    WSADATA data{};
    ::WSAStartup(MAKEWORD(2, 2), &data);
  });
}

SocketHandle OpenSocket(int family, int type, int protocol, Blocking blocking) {
  StartSockets();
  const SOCKET sock = ::WSASocketW(family, type, protocol, nullptr, 0,
                                   WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (sock == INVALID_SOCKET) return kNoSocket;
  u_long non_blocking = blocking == Blocking::No ? 1 : 0;
  if (non_blocking != 0 && ::ioctlsocket(sock, FIONBIO, &non_blocking) != 0) {
    const int err = ::WSAGetLastError();
    ::closesocket(sock);
    ::WSASetLastError(err);
    return kNoSocket;
  }
  return sock;
}

// An accepted socket takes the listening socket's attributes, so one opened by OpenSocket is not
// inherited either; a listener opened elsewhere may be, hence the explicit clearing.
SocketHandle AcceptConnection(SocketHandle listen_fd) {
  const SOCKET sock = ::accept(listen_fd, nullptr, nullptr);
  if (sock == INVALID_SOCKET) return kNoSocket;
  ::SetHandleInformation(reinterpret_cast<HANDLE>(sock), HANDLE_FLAG_INHERIT, 0);
  return sock;
}

}  // namespace tarnwick::platform
