/*
 * Implements the loopback calls with Winsock. Connecting and binding both open a socket and, on
 * failure, close it and return kNoSocket, so a caller owns only the handle it receives. Sizes pass
 * through Clamped on their way to recv and send, which take an int length.
 */
#include "testing/loopback.h"

#include <ws2tcpip.h>

#include <algorithm>
#include <climits>
#include <cstdint>

#include "platform/descriptors.h"
#include "platform/win32.h"

namespace tarnwick::testing {
namespace {

// A plain cast of a size above INT_MAX could turn negative. 3,000,000,000 becomes 2,147,483,647
// instead, and the call then handles just that part.
int Clamped(std::size_t size) { return static_cast<int>(std::min<std::size_t>(size, INT_MAX)); }

}  // namespace

sockaddr_in LoopbackAddress(int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return addr;
}

SocketHandle ConnectLoopback(int port) {
  const SocketHandle sock = platform::OpenSocket(AF_INET, SOCK_STREAM);
  if (sock == platform::kNoSocket) return sock;
  const sockaddr_in sa = LoopbackAddress(port);
  if (::connect(sock, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
    ::closesocket(sock);
    return platform::kNoSocket;
  }
  return sock;
}

SocketHandle BindLoopback(int port) {
  const SocketHandle sock = platform::OpenSocket(AF_INET, SOCK_STREAM);
  if (sock == platform::kNoSocket) return sock;
  // Without this a bind to a port another socket uses with SO_REUSEADDR would succeed.
  BOOL yes = TRUE;
  ::setsockopt(sock, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes),
               sizeof yes);
  // The exclusive option above has to be set before the bind, as it decides whether the bind may
  // share the port.
  const sockaddr_in addr = LoopbackAddress(port);
  if (::bind(sock, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    ::closesocket(sock);
    return platform::kNoSocket;
  }
  return sock;
}

bool StartListening(SocketHandle sock, int backlog) { return ::listen(sock, backlog) == 0; }

int LocalPort(SocketHandle sock) {
  sockaddr_in addr{};
  int len = sizeof addr;
  if (::getsockname(sock, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return 0;
  return ntohs(addr.sin_port);
}

// May return fewer bytes than asked for, as TCP keeps no message borders; callers read in a loop
// until 0 or below.
long ReadSocket(SocketHandle sock, char* buf, std::size_t size) {
  return ::recv(sock, buf, Clamped(size), 0);
}

// Needs no flag against signals: on Windows a send to a closed connection just fails with an
// error.
long WriteSocket(SocketHandle sock, const char* data, std::size_t size) {
  return ::send(sock, data, Clamped(size), 0);
}

// Sockets are not C runtime file descriptors here, so closesocket is the call that releases them.
void CloseSocket(SocketHandle sock) { ::closesocket(sock); }

}  // namespace tarnwick::testing
