#include "platform/stop_waker.h"

#include "platform/descriptors.h"
#include "platform/win32.h"

namespace tarnwick::platform {
namespace {

// A UDP socket on 127.0.0.1 connected to itself: Windows has no pipe that select() can wait on,
// and a connected datagram socket takes datagrams from its own address only.
SocketHandle OpenSelfConnected() {
  const SocketHandle sock = OpenSocket(AF_INET, SOCK_DGRAM, IPPROTO_UDP, Blocking::No);
  if (sock == kNoSocket) return kNoSocket;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int len = sizeof addr;
  auto* sa = reinterpret_cast<sockaddr*>(&addr);
  if (::bind(sock, sa, len) != 0 || ::getsockname(sock, sa, &len) != 0 ||
      ::connect(sock, sa, len) != 0) {
    ::closesocket(sock);
    return kNoSocket;
  }
  return sock;
}

}  // namespace

void StopWaker::Wake::operator()() const {
  const char one = 1;
  ::send(fd, &one, 1, 0);
}

StopWaker::StopWaker(const StopToken& stop) {
  if (!stop.stop_possible()) return;
  const SocketHandle sock = OpenSelfConnected();
  if (sock == kNoSocket) return;
  fds_[0] = fds_[1] = sock;
  callback_.emplace(stop, Wake{sock});
}

StopWaker::~StopWaker() {
  callback_.reset();  // waits for a wake that is running, so its socket is still open
  if (fds_[0] != kNoSocket) ::closesocket(fds_[0]);
}

}  // namespace tarnwick::platform
