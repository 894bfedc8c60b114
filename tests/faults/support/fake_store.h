// A store that misbehaves on purpose: a bare HTTP/1.1 server on 127.0.0.1 whose poll replies
// follow a script (a proper reply, a reset half-way, a trickle, a flood, silence), so each
// transport fault the agent must survive can be produced on its own. Acknowledgements are
// recorded and answered 200. Connections are served one after another, as the agent never has
// two store requests in flight.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/json.h"
#include "base/thread.h"

namespace tarnwick::faults {

struct StoreReply {
  enum class Kind {
    Respond,        // status line, headers and the whole body
    ResetAtOnce,    // a TCP reset instead of any reply
    ResetMidReply,  // headers announcing the whole body, half of it, then a TCP reset
    Trickle,        // the whole reply, one byte per second
    Hang,           // reads the request and never answers
  };
  Kind kind = Kind::Respond;
  int status = 200;
  std::string content_type = "application/json; charset=UTF-8";
  std::string body;
};

// A 200 poll reply with these jobs (a JSON array) and the store's interval wish.
StoreReply PollReplyWith(const json::Value& jobs, const std::string& printer_name,
                         int interval_sec = 2);

class FakeStore {
 public:
  // Listens on `port` (0: a free one). Polls not covered by the script get `fallback`.
  explicit FakeStore(StoreReply fallback, int port = 0);
  ~FakeStore();
  FakeStore(const FakeStore&) = delete;
  FakeStore& operator=(const FakeStore&) = delete;

  bool Listening() const { return listen_fd_ >= 0; }
  int Port() const { return port_; }
  std::string URL() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // The next polls are answered with these, in order, before the fallback again.
  void Script(std::vector<StoreReply> replies);
  void SetFallback(StoreReply fallback);

  std::size_t Polls() const;
  // Arrival time of each poll request.
  std::vector<std::chrono::steady_clock::time_point> PollTimes() const;
  // The bodies of the acknowledgements, in order of arrival, parsed.
  std::vector<json::Value> Acks() const;
  bool WaitForAcks(std::size_t count, std::chrono::milliseconds limit) const;
  // Connections whose first bytes were not HTTP (a TLS handshake, say).
  std::size_t NonHTTPConnections() const;

 private:
  void Serve(StopToken stop);
  void Handle(int fd, StopToken stop);

  int listen_fd_ = -1;
  int port_ = 0;
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  std::deque<StoreReply> script_;
  StoreReply fallback_;
  std::vector<std::chrono::steady_clock::time_point> poll_times_;
  std::vector<json::Value> acks_;
  std::size_t non_http_ = 0;
  Thread thread_;  // last: stopped and joined before the fields above go
};

}  // namespace tarnwick::faults
