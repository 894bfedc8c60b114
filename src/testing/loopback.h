// TCP on 127.0.0.1 for tests: the address of a loopback port, a listening socket on a free port,
// and a port that was free a moment ago.
#pragma once

#include <netinet/in.h>

namespace tarnwick::testing {

sockaddr_in LoopbackAddress(int port);

// A connected socket to 127.0.0.1:port (close-on-exec), or -1 when the connection failed.
int ConnectLoopback(int port);

// A listening socket on 127.0.0.1 and a port the system picked; closed with the object. fd() is
// -1 and port() 0 when no socket could be opened.
class Listener {
 public:
  explicit Listener(int backlog = 16);
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  int Fd() const { return fd_; }
  int Port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A loopback port nobody used a moment ago, from outside the range the system picks ports from
// by itself, so no other program's connection or listener takes it before use.
int FreePort();

}  // namespace tarnwick::testing
