#include "webui/client_watch.h"

#include "platform/socket_wait.h"
#include "platform/win32.h"

namespace tarnwick::webui {

// Windows tells no hang-up apart from data: an end of the stream shows as a readable socket whose
// peek finds nothing. The accepted socket is non-blocking, so the peek never waits.
bool WaitForClientHangup(platform::SocketHandle sock, platform::SocketHandle wake) {
  for (;;) {
    switch (platform::WaitForSocket(sock, platform::SocketEvent::Read, -1, wake)) {
      case platform::SocketWait::Ready:
        break;
      case platform::SocketWait::TimedOut:
        continue;
      case platform::SocketWait::Woken:
      case platform::SocketWait::Failed:
        return false;
    }
    char byte;
    const int got = ::recv(sock, &byte, 1, MSG_PEEK);
    if (got == 0) return true;
    if (got == SOCKET_ERROR) {
      const int err = ::WSAGetLastError();
      if (err == WSAEWOULDBLOCK || err == WSAEINTR) continue;
      return true;  // reset or aborted by the client
    }
    return false;
  }
}

}  // namespace tarnwick::webui
