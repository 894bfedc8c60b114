// Serves the router over HTTP with cpp-httplib: one catch-all handler per method hands every
// request to the router, a guard refuses other sites and oversized bodies before any body is
// read, each connection carries one request on a thread of its own, and a stop waits a bounded
// time for requests in progress.
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

#include "base/error.h"
#include "webui/connection.h"
#include "webui/server.h"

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
  explicit Host(Server::HandlerFunc router, ConnectionLimits limits = {});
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
  // cpp-httplib accepts connections and parses each request; the connections themselves (their
  // threads, deadlines and limits) are ours.
  class Listener : public httplib::Server {
   public:
    explicit Listener(ConnectionSet& connections) : connections_(connections) {}
    // cpp-httplib's stop() does nothing before the accept loop runs; closing the listening
    // socket directly also covers a stop that comes between Bind and Serve.
    void CloseListener();
    void SetBacklog(int backlog);
    // Reads one request from `conn`, routes it and writes the reply.
    void ServeRequest(Connection& conn);

   private:
    bool process_and_close_socket(socket_t sock) override;
    ConnectionSet& connections_;
  };

  ConnectionSet connections_;
  Listener http_;
  std::string addr_;
  std::mutex mu_;
  std::condition_variable finished_cv_;
  bool bound_ = false;
  bool finished_ = false;
};

}  // namespace tarnwick::webui
