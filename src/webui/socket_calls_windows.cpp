#include "webui/socket_calls.h"

#include <ws2tcpip.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>

#include "platform/win32.h"
#include "platform/windows_error.h"

namespace tarnwick::webui {
namespace {

int Clamped(std::size_t size) { return static_cast<int>(std::min<std::size_t>(size, INT_MAX)); }

std::ptrdiff_t Moved(int n) {
  if (n != SOCKET_ERROR) return n;
  const int err = ::WSAGetLastError();
  return err == WSAEWOULDBLOCK || err == WSAEINTR ? kSocketRetry : kSocketFailed;
}

// The numeric address and port of one end of `sock`, asked with getpeername or getsockname;
// left as they are when unknown.
void EndAddress(decltype(&::getpeername) name_of, SocketHandle sock, std::string& ip, int& port) {
  sockaddr_storage addr{};
  int len = sizeof addr;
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
  return Moved(::recv(sock, buf, Clamped(size), 0));
}

// Windows raises no signal for a peer that has gone; the socket is non-blocking.
std::ptrdiff_t SendSome(SocketHandle sock, const char* data, std::size_t size) {
  return Moved(::send(sock, data, Clamped(size), 0));
}

void PeerAddress(SocketHandle sock, std::string& ip, int& port) {
  EndAddress(::getpeername, sock, ip, port);
}

void OwnAddress(SocketHandle sock, std::string& ip, int& port) {
  EndAddress(::getsockname, sock, ip, port);
}

void ShutdownSocket(SocketHandle sock) { ::shutdown(sock, SD_BOTH); }

void CloseSocket(SocketHandle sock) { ::closesocket(sock); }

// Windows keeps the backlog of the first listen() and takes a second as a no-op, so the queue is
// the one the HTTP library was built with.
void SetListenBacklog(SocketHandle sock, int backlog) { ::listen(sock, backlog); }

// Windows has no flag for a single recv or send not to wait, so the socket itself stops waiting.
void PrepareConnection(SocketHandle sock) {
  ::SetHandleInformation(reinterpret_cast<HANDLE>(sock), HANDLE_FLAG_INHERIT, 0);
  u_long non_blocking = 1;
  ::ioctlsocket(sock, FIONBIO, &non_blocking);
}

// Windows' default already does both: a port whose old connections wait in TIME_WAIT can be
// bound again, a port in use cannot. SO_REUSEADDR there would let another program take the port
// over, and SO_EXCLUSIVEADDRUSE would block the rebind until the old connections are gone.
void AllowQuickRebind(SocketHandle /*sock*/) {}

void ClearSocketError() { ::WSASetLastError(0); }

int LastSocketError() { return ::WSAGetLastError(); }

std::string SocketErrorText(int err) {
  if (err == 0) return "";
  // The agent's advice for a taken port looks for these words.
  if (err == WSAEADDRINUSE) return "address already in use";
  return platform::WindowsErrorText(static_cast<std::uint32_t>(err));
}

}  // namespace tarnwick::webui
