/*
 * Implements the loopback calls with POSIX sockets, where a handle is a plain descriptor and -1
 * means none. Connecting and binding both open a socket, build the address with LoopbackAddress
 * and close the socket again on failure, so a caller owns only what it gets back.
 */
#include "testing/loopback.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

#include "platform/descriptors.h"

namespace tarnwick::testing {

sockaddr_in LoopbackAddress(int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  // Port and address are stored in network byte order: port 8080 (0x1F90) becomes the bytes 1F 90
  // on any machine.
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return addr;
}

int ConnectLoopback(int port) {
  const int fd = platform::OpenSocket(AF_INET, SOCK_STREAM);
  if (fd < 0) return -1;
  const sockaddr_in sa = LoopbackAddress(port);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

int BindLoopback(int port) {
  const int fd = platform::OpenSocket(AF_INET, SOCK_STREAM);
  if (fd < 0) return -1;
  const sockaddr_in addr = LoopbackAddress(port);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool StartListening(int sock, int backlog) { return ::listen(sock, backlog) == 0; }

// After a bind to port 0 this is how the port the system chose is learned.
int LocalPort(int sock) {
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  if (::getsockname(sock, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return 0;
  return ntohs(addr.sin_port);
}

long ReadSocket(int sock, char* buf, std::size_t size) { return ::recv(sock, buf, size, 0); }

long WriteSocket(int sock, const char* data, std::size_t size) {
  // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE, which
  // ends the process by default. The count may be lower than size.
  return ::send(sock, data, size, MSG_NOSIGNAL);
}

void CloseSocket(int sock) { ::close(sock); }

}  // namespace tarnwick::testing
