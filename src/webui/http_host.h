// Serves the router over HTTP with cpp-httplib: one catch-all handler per method hands every
// request to the router, a guard refuses other sites and oversized bodies before any body is
// read, each connection carries one request on a thread of its own, and a stop waits a bounded
// time for requests in progress.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"
#include "webui/connection_limits.h"
#include "webui/http_message.h"

namespace tarnwick::webui {

// Bodies above this get 413 before a byte of them is read.
inline constexpr std::size_t kMaxRequestBodyBytes = 1024uz * 1024;

struct ListenAddress {
  std::string host;  // IPv6 without brackets; "0.0.0.0" for an empty host
  int port = 0;
};

// "host:port" or "[v6]:port"; errors read like "listen tcp: address x: missing port in address".
Result<ListenAddress> ParseListenAddress(std::string_view addr);
// True when the address names "localhost" or a loopback IP literal (127.0.0.0/8, ::1).
bool IsLoopbackAddress(std::string_view addr);

class Host {
 public:
  // `screen`, when given, sees every request the guard lets through, before its body is read.
  explicit Host(Handler router, ConnectionLimits limits = {}, const Screen& screen = {});
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;
  // Waits for the connections still open.
  ~Host();

  // Binds and starts listening on `addr` (port 0 picks one); returns the port. A failure reads
  // "listen tcp 127.0.0.1:18321: bind: address already in use".
  Result<int> Bind(std::string_view addr);
  // Serves connections until Shutdown, then waits for the requests in progress; an error when
  // accepting fails. Call after a good Bind.
  Result<void> Serve();
  // Closes the listener and waits up to `deadline` for Serve to finish the requests in progress;
  // false when they were still running at the deadline.
  bool Shutdown(std::chrono::milliseconds deadline);

 private:
  // The HTTP library, the connections and the serving state; only http_host.cpp sees them.
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tarnwick::webui
