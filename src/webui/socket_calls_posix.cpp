#include "webui/socket_calls.h"

#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace tarnwick::webui {
namespace {

std::ptrdiff_t Moved(ssize_t n) {
  if (n >= 0) return n;
  return errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK ? kSocketRetry : kSocketFailed;
}

// The numeric address and port of one end of `sock`, asked with getpeername or getsockname;
// left as they are when unknown.
void EndAddress(decltype(&::getpeername) name_of, SocketHandle sock, std::string& ip, int& port) {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  char host[NI_MAXHOST] = "";
  char serv[NI_MAXSERV] = "";
  if (name_of(sock, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
      ::getnameinfo(reinterpret_cast<const sockaddr*>(&addr), len, host, sizeof host, serv,
                    sizeof serv, NI_NUMERICHOST | NI_NUMERICSERV) != 0)
    return;
  ip = host;
  port = std::atoi(serv);
}

}  // namespace

std::ptrdiff_t ReceiveSome(SocketHandle sock, char* buf, std::size_t size) {
  return Moved(::recv(sock, buf, size, MSG_DONTWAIT));
}

std::ptrdiff_t SendSome(SocketHandle sock, const char* data, std::size_t size) {
  return Moved(::send(sock, data, size, MSG_NOSIGNAL | MSG_DONTWAIT));
}

void PeerAddress(SocketHandle sock, std::string& ip, int& port) {
  EndAddress(::getpeername, sock, ip, port);
}

void OwnAddress(SocketHandle sock, std::string& ip, int& port) {
  EndAddress(::getsockname, sock, ip, port);
}

void ShutdownSocket(SocketHandle sock) { ::shutdown(sock, SHUT_RDWR); }

void CloseSocket(SocketHandle sock) { ::close(sock); }

void SetListenBacklog(SocketHandle sock, int backlog) { ::listen(sock, backlog); }

// recv and send take MSG_DONTWAIT, so the socket itself stays blocking.
void PrepareConnection(SocketHandle sock) { ::fcntl(sock, F_SETFD, FD_CLOEXEC); }

void AllowQuickRebind(SocketHandle sock) {
  int yes = 1;
  ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
}

void ClearSocketError() { errno = 0; }

int LastSocketError() { return errno; }

std::string SocketErrorText(int err) {
  if (err == 0) return "";
  std::string text = std::strerror(err);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] + 32);
  return text;
}

}  // namespace tarnwick::webui
