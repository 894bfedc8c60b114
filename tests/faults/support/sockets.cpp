/*
 * Small socket helpers under the fake store and the scripted printer. Waits are bounded and sends
 * go out in short slices, so a server loop gets back to its stop token instead of blocking in the
 * kernel. Failures come back as -1, false or Ready::Closed, and no exception is thrown for them
 * here.
 */
#include "support/sockets.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "base/stop.h"
#include "platform/descriptors.h"

namespace tarnwick::faults {

using namespace std::chrono_literals;

// `port` goes in as a wish, 0 for a free one, and comes out as the port bound; on failure it is
// left unchanged.
int ListenLoopback(int& port, int receive_buffer, int segment, int backlog) {
  const int fd = platform::OpenSocket(AF_INET, SOCK_STREAM);
  if (fd < 0) return -1;
  const int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  // Both limits are set before listen(), because accepted connections inherit them and the
  // handshake already announces window and segment size.
  if (receive_buffer > 0)
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
  if (segment > 0) ::setsockopt(fd, IPPROTO_TCP, TCP_MAXSEG, &segment, sizeof segment);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(fd, backlog) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(fd);
    return -1;
  }
  port = ntohs(addr.sin_port);
  return fd;
}

std::optional<bool> HandshakePendingTo(int port) {
  // No table means no answer, which is kept apart from false, "no such handshake".
  std::ifstream table("/proc/net/tcp");
  if (!table) return std::nullopt;
  // Lines read "sl local_address rem_address st ...", addresses as hex in the host's byte order
  // ("0100007F:1F90" on little-endian machines), and state 02 is SYN_SENT.
  char wanted[16];
  // Port 9100 gives "0100007F:238C", 13 characters and the closing zero.
  std::snprintf(wanted, sizeof wanted, "0100007F:%04X", static_cast<unsigned>(port));
  std::string line;
  std::getline(table, line);  // the header
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    if (fields >> slot >> local >> remote >> state && remote == wanted && state == "02")
      return true;
  }
  return false;
}

int AcceptWithin(int listen_fd, std::chrono::milliseconds wait) {
  pollfd p{listen_fd, POLLIN, 0};
  // A time-out and an error both give -1, so a caller simply tries again.
  if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) return -1;
  return platform::AcceptConnection(listen_fd);
}

// A peer's half close shows as POLLRDHUP where the system has it, else as readable end of data.
#ifdef POLLRDHUP
constexpr short kReadEvents = POLLIN | POLLRDHUP;
#else
constexpr short kReadEvents = POLLIN;
#endif

Ready WaitReadable(int fd, std::chrono::milliseconds wait) {
  pollfd p{fd, kReadEvents, 0};
  const int n = ::poll(&p, 1, static_cast<int>(wait.count()));
  if (n == 0) return Ready::TimedOut;
  // An interrupted wait counts as a time-out, which sends the caller round its loop to look at its
  // stop token.
  if (n < 0) return errno == EINTR ? Ready::TimedOut : Ready::Closed;
  // A half close alone gives Yes, so the caller reads what is left and then gets 0 from read().
  if ((p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return Ready::Closed;
  return Ready::Yes;
}

// False can come after part of the data has gone out.
bool SendAll(int fd, std::string_view data, StopToken stop) {
  while (!data.empty()) {
    if (stop.stop_requested()) return false;
    pollfd p{fd, POLLOUT, 0};
    const int n = ::poll(&p, 1, 50);
    if (n < 0 && errno != EINTR) return false;
    if (n <= 0) continue;
    if ((p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return false;
    // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that would
    // end the test program. MSG_DONTWAIT keeps a large send from blocking past a stop.
    const ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
      return false;
    }
    // A send may take only part: after 1000 of 4096 bytes, 3096 remain for the next round.
    data.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

void CloseWithReset(int fd) {
  // Lingering switched on with a time of 0 makes close() drop unsent data and send a reset instead
  // of the normal end of connection.
  const linger hard{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  ::close(fd);
}

}  // namespace tarnwick::faults
