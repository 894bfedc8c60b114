// The simulator's HTTP side: the store's two agent routes (poll and acknowledgement, bearer
// token checked, WordPress-style JSON errors) and two inspection routes for tests and demos
// (GET /sim/acks, GET /sim/state, same token), served on a loopback address.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "base/error.h"
#include "base/stop.h"
#include "base/thread.h"
#include "store-sim/job_queue.h"
#include "store-sim/options.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace tarnwick::storesim {

inline constexpr std::string_view kPollPath = "/wp-json/tarnwick-pro/v1/device/agent/poll";
inline constexpr std::string_view kAckPath = "/wp-json/tarnwick-pro/v1/device/agent/ack";
inline constexpr std::int64_t kPrinterID = 1;

class Server {
 public:
  // `options.token` must be set; the queue is made from `jobs`. Nothing listens yet.
  Server(Options options, std::vector<json::Value> jobs, int ack_log_fd = -1);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds the listen address and serves on a thread of its own; returns "http://host:port".
  // `on_stopped` runs on that thread when serving ends, for whatever reason.
  Result<std::string> Start(std::function<void()> on_stopped = {});
  // Stops serving (replies being delayed are cut short) and joins the thread. Idempotent.
  void Stop();

  const std::string& URL() const { return url_; }
  JobQueue& Queue() { return queue_; }

 private:
  void Handle(const httplib::Request& req, httplib::Response& res);
  void Poll(const httplib::Request& req, httplib::Response& res);
  void Ack(const httplib::Request& req, httplib::Response& res);
  bool Authorised(const httplib::Request& req) const;

  Options options_;
  JobQueue queue_;
  std::string url_;
  std::unique_ptr<httplib::Server> http_;
  StopSource stop_;
  Thread thread_;
  std::mutex stop_mu_;
};

}  // namespace tarnwick::storesim
