// TCP on 127.0.0.1 for tests: the address of a loopback port, a listening socket on a free port,
// a port that was free a moment ago, and the few socket calls the fake printers make.
#pragma once

#include <cstddef>

#include "platform/socket_handle.h"

struct sockaddr_in;  // from the system's socket header, which the callers of LoopbackAddress use

namespace tarnwick::testing {

using platform::SocketHandle;

sockaddr_in LoopbackAddress(int port);

// A connected socket to 127.0.0.1:port (not inherited by children), or kNoSocket when the
// connection failed.
SocketHandle ConnectLoopback(int port);

// A TCP socket bound to 127.0.0.1:port (0: a port the system picks), or kNoSocket.
SocketHandle BindLoopback(int port);
bool StartListening(SocketHandle sock, int backlog);
// The port the socket is bound to; 0 when unknown.
int LocalPort(SocketHandle sock);

// recv and send: the byte count, 0 at the end of the stream, below 0 on a failure. A peer that
// has gone raises no signal.
long ReadSocket(SocketHandle sock, char* buf, std::size_t size);
long WriteSocket(SocketHandle sock, const char* data, std::size_t size);
void CloseSocket(SocketHandle sock);

// A listening socket on 127.0.0.1 and a port the system picked; closed with the object. Fd() is
// kNoSocket and Port() 0 when no socket could be opened.
class Listener {
 public:
  explicit Listener(int backlog = 16);
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  SocketHandle Fd() const { return fd_; }
  int Port() const { return port_; }

 private:
  SocketHandle fd_ = platform::kNoSocket;
  int port_ = 0;
};

// A loopback port nobody used a moment ago, from outside the range the system picks ports from
// by itself, so no other program's connection or listener takes it before use.
int FreePort();

}  // namespace tarnwick::testing
