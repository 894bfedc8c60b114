// Serves the router over HTTP with cpp-httplib: one catch-all handler per method hands every
// request to the router, a guard refuses other sites before any body is read, and a stop waits a
// bounded time for requests in progress.
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>

#include "base/error.h"
#include "webui/server.h"

namespace tarnwick::webui {

// Reading a request's header lines: cpp-httplib limits each read, not the whole header.
inline constexpr std::chrono::seconds kReadHeaderTimeout{5};
// How long a connection may sit idle before its first request. Each connection carries one
// request, so a stop never waits on an idle browser connection for long.
inline constexpr time_t kIdleConnectionTimeoutSec = 1;

struct ListenAddress {
  std::string host;  // IPv6 without brackets; "0.0.0.0" for an empty host
  int port = 0;
};

// "host:port" or "[v6]:port"; errors read like "listen tcp: address x: missing port in address".
Result<ListenAddress> parseListenAddress(std::string_view addr);
// True when the address names "localhost" or a loopback IP literal (127.0.0.0/8, ::1).
bool isLoopbackAddress(std::string_view addr);

class Host {
 public:
  explicit Host(Server::HandlerFunc router);
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // Binds and starts listening on `addr` (port 0 picks one); returns the port. A failure reads
  // "listen tcp 127.0.0.1:18321: bind: address already in use".
  Result<int> Bind(std::string_view addr);
  // Serves connections until Shutdown; an error when accepting fails. Call after a good Bind.
  Result<void> Serve();
  // Closes the listener and waits up to `deadline` for Serve to finish the requests in progress;
  // false when they were still running at the deadline.
  bool Shutdown(std::chrono::milliseconds deadline);

 private:
  // cpp-httplib's stop() does nothing before the accept loop runs; closing the listening socket
  // directly also covers a stop that comes between Bind and Serve.
  class Listener : public httplib::Server {
   public:
    void closeListener();
  };

  Listener http_;
  std::string addr_;
  std::mutex mu_;
  std::condition_variable finished_cv_;
  bool bound_ = false;
  bool finished_ = false;
};

}  // namespace tarnwick::webui
