/*
 * Serves the simulator over HTTP on a thread of its own. Start binds the socket before it launches
 * that thread, so a bind failure comes back to the caller and the URL is known on return. Requests
 * lead to Handle, which waits out the configured delay, answers unknown routes, checks the bearer
 * token and passes the rest to Poll, Ack or an inspection reply. Job state lives in the queue that
 * the handlers share; the code here decodes bodies, asks the queue and shapes its answers as JSON.
 * Stop is also what the destructor runs.
 */
#include "store-sim/server.h"

#include <fmt/format.h>
#include <httplib.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>

#include "base/condition_variable.h"
#include "base/thread.h"
#include "log/log.h"

namespace tarnwick::storesim {
namespace {

constexpr std::int64_t kDefaultMaxJobs = 5;
constexpr std::int64_t kMostJobsPerPoll = 50;
constexpr std::size_t kMaxBodyBytes = 1 << 20;
constexpr std::string_view kJSONType = "application/json; charset=UTF-8";

// Members absent from the body keep these initial values, so {} is a valid poll: max_jobs stays 0
// and Poll then uses the default count.
struct PollRequest {
  std::string device_uid;
  std::string status;
  std::int64_t max_jobs = 0;
};
// Ties JSON member names to struct members. The std::type_identity argument selects the overload
// without needing an object of the type.
inline constexpr auto JsonFields(std::type_identity<PollRequest>) {
  using json::Member;
  return std::tuple{Member("device_uid", &PollRequest::device_uid),
                    Member("status", &PollRequest::status),
                    Member("max_jobs", &PollRequest::max_jobs)};
}

// A missing job_token and an empty one look the same after decoding; Ack refuses both with one
// check.
struct AckRequest {
  std::string job_token;
  bool success = false;
  std::string error;
};
inline constexpr auto JsonFields(std::type_identity<AckRequest>) {
  using json::Member;
  return std::tuple{Member("job_token", &AckRequest::job_token),
                    Member("success", &AckRequest::success), Member("error", &AckRequest::error)};
}

struct PollReply {
  std::int64_t printer_id = 0;
  std::string printer_name;
  std::int64_t polling_interval_sec = 0;
  json::Value jobs;
  std::string server_time_utc;
};
inline constexpr auto JsonFields(std::type_identity<PollReply>) {
  using json::Member;
  return std::tuple{Member("printer_id", &PollReply::printer_id),
                    Member("printer_name", &PollReply::printer_name),
                    Member("polling_interval_sec", &PollReply::polling_interval_sec),
                    Member("jobs", &PollReply::jobs),
                    Member("server_time_utc", &PollReply::server_time_utc)};
}

std::string UtcNow(bool with_millis) {
  const auto now = std::chrono::system_clock::now();
  const std::time_t secs = std::chrono::system_clock::to_time_t(now);
  std::tm utc{};
  gmtime_r(&secs, &utc);
  char buf[40];
  if (!with_millis) {
    // The store's own format for server_time_utc (MySQL DATETIME in UTC).
    return std::string(buf, std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &utc));
  }
  // Taken from the same clock reading as the seconds, so the two parts belong to one moment. The
  // {:03d} below writes 7 ms as .007.
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  const std::size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &utc);
  return fmt::format("{}.{:03d}Z", std::string_view(buf, n), millis);
}

void ReplyJson(httplib::Response& res, int status, const json::Value& body) {
  res.status = status;
  res.set_content(json::Dump(body), std::string(kJSONType));
}

// A WordPress REST error document: {"code":...,"message":...,"data":{"status":N}}.
void ReplyError(httplib::Response& res, int status, std::string_view code,
                std::string_view message) {
  json::Value body = json::Value::object();
  body["code"] = std::string(code);
  body["message"] = std::string(message);
  body["data"] = json::Value::object();
  body["data"]["status"] = status;
  ReplyJson(res, status, body);
}

// Compares without an early exit, so the reply time does not tell how much of a guess was right.
bool SameSecret(std::string_view a, std::string_view b) {
  // A difference in length is recorded here, because the loop covers only the shorter length:
  // "Bearer test-token-extra" matches "Bearer test-token" in every byte compared and fails on
  // length alone.
  unsigned diff = a.size() == b.size() ? 0 : 1;
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i)
    diff |= static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i]);
  return diff == 0;
}

// On false the error reply has already been written to res, so the caller only has to return. Text
// that is not JSON and JSON of the wrong shape both give 400, with different codes.
template <class R>
bool DecodeBody(const httplib::Request& req, httplib::Response& res, R& out) {
  auto value = json::Parse(req.body);
  if (!value) {
    ReplyError(res, 400, "rest_invalid_json", "Invalid JSON body passed.");
    return false;
  }
  if (auto r = json::FromValue(*value, out); !r) {
    ReplyError(res, 400, "rest_invalid_param", "Invalid parameter(s): " + r.error().message);
    return false;
  }
  return true;
}

// A 500 error document announced in full, of which only the first half is sent before the
// connection is closed: a store that dies while answering.
void CutReply(httplib::Response& res) {
  json::Value body = json::Value::object();
  body["code"] = "tarnwick_sim_ack_failure";
  body["message"] = "Simulated acknowledgement failure.";
  body["data"] = json::Value::object();
  body["data"]["status"] = 500;
  // The library calls the provider after this function has returned, so the lambda shares
  // ownership of the text to keep it alive.
  auto text = std::make_shared<std::string>(json::Dump(body));
  res.status = 500;
  res.set_content_provider(
      text->size(), std::string(kJSONType),
      [text](std::size_t offset, std::size_t, httplib::DataSink& sink) {
        // For a document of 100 bytes the client is promised 100 and receives 50.
        if (offset == 0) sink.write(text->data(), text->size() / 2);
        return false;  // ends the reply here; the library closes the connection
      });
}

}  // namespace

// The queue settings read options_, not the parameter, which has been moved from by then. This
// relies on options_ being declared before queue_ in the class, since members are initialised in
// declaration order.
Server::Server(Options options, std::vector<json::Value> jobs, int ack_log_fd)
    : options_(std::move(options)),
      queue_(std::move(jobs),
             QueueSettings{.fail_polls = options_.fail_polls,
                           .redeliver = options_.redeliver == "all"      ? Redeliver::All
                                        : options_.redeliver == "failed" ? Redeliver::Failed
                                                                         : Redeliver::None,
                           .ack_fail_rate = options_.ack_fail_rate,
                           .ack_cut_rate = options_.ack_cut_rate,
                           .seed = options_.seed,
                           .ack_log_fd = ack_log_fd}),
      http_(std::make_unique<httplib::Server>()) {}

Server::~Server() { Stop(); }

Result<std::string> Server::Start(std::function<void()> on_stopped) {
  const auto route = [this](const httplib::Request& req, httplib::Response& res) {
    Handle(req, res);
  };
  // The catch-all patterns bring unknown paths to Handle as well, so they get a JSON 404 in the
  // store's style.
  http_->Get(".*", route).Post(".*", route).Put(".*", route).Patch(".*", route);
  http_->Delete(".*", route).Options(".*", route);
  http_->set_exception_handler(
      [](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        ReplyError(res, 500, "tarnwick_sim_internal", "Internal simulator error.");
      });
  http_->set_payload_max_length(kMaxBodyBytes);
  // An idle kept-alive connection is given up after one second, which limits how long it can
  // occupy a worker.
  http_->set_keep_alive_timeout(1);
  http_->set_read_timeout(5);
  // SO_REUSEADDR only: without SO_REUSEPORT a second simulator cannot share a busy port.
  http_->set_socket_options([](int sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });

  // Cleared so that the message below does not show an error left over from an earlier call.
  errno = 0;
  int port = options_.port;
  if (port == 0) {
    port = http_->bind_to_any_port(options_.host);
  } else if (!http_->bind_to_port(options_.host, port)) {
    port = -1;
  }
  if (port <= 0) {
    return Fail(ErrorKind::Io,
                fmt::format("listen on {}:{} failed: {}", options_.host, options_.port,
                            errno ? std::strerror(errno) : "cannot bind"));
  }
  // Set before the thread exists, so handlers can read url_ without a lock.
  url_ = fmt::format("http://{}:{}", options_.host, port);
  thread_ = Thread([this, done = std::move(on_stopped)] {
    http_->listen_after_bind();
    // Runs on the serving thread. Stop joins that thread, so a callback that called Stop would
    // have the thread wait for itself.
    if (done) done();
  });
  return url_;
}

void Server::Stop() {
  std::lock_guard lock(stop_mu_);
  // Requested before the join, so that handlers sleeping in the reply delay wake up; the join
  // could otherwise last as long as delay_ms, up to ten minutes.
  stop_.request_stop();
  http_->stop();
  if (thread_.joinable()) thread_.join();
}

bool Server::Authorised(const httplib::Request& req) const {
  const std::string header = req.get_header_value("Authorization");
  return SameSecret(header, "Bearer " + options_.token);
}

void Server::Handle(const httplib::Request& req, httplib::Response& res) {
  if (options_.delay_ms > 0) {
    std::mutex mu;
    ConditionVariable cv;
    std::unique_lock lock(mu);
    // Nobody notifies this local cv and the predicate is constantly false, so the wait ends by
    // timeout or by the stop request. After either, the request is still answered.
    cv.wait_for(lock, stop_.get_token(), std::chrono::milliseconds(options_.delay_ms),
                [] { return false; });
  }
  const bool post = req.method == "POST";
  const bool get = req.method == "GET";
  const bool known = (post && (req.path == kPollPath || req.path == kAckPath)) ||
                     (get && (req.path == "/sim/acks" || req.path == "/sim/state"));
  // Checked before the token, so a wrong path or method gives 404 even without credentials.
  if (!known) {
    ReplyError(res, 404, "rest_no_route",
               "No route was found matching the URL and request method.");
    return;
  }
  if (!Authorised(req)) {
    log::Printf("{} {}: refused, bad or missing bearer token", req.method, req.path);
    ReplyError(res, 401, "tarnwick_unauthorized", "Invalid or missing device token.");
    return;
  }
  if (req.path == kPollPath) {
    Poll(req, res);
  } else if (req.path == kAckPath) {
    Ack(req, res);
  } else if (req.path == "/sim/acks") {
    ReplyJson(res, 200, queue_.Acks());
  } else {
    json::Value state = queue_.State();
    state["url"] = url_;
    state["printer_name"] = options_.printer_name;
    ReplyJson(res, 200, state);
  }
}

void Server::Poll(const httplib::Request& req, httplib::Response& res) {
  PollRequest body;
  if (!DecodeBody(req, res, body)) return;
  // Noted before the failure check, so a poll that fails on purpose is counted too. A body that
  // did not decode has already returned and uses up none of the planned failures.
  queue_.NotePoll(body.device_uid);
  if (queue_.TakePollFailure()) {
    log::Printf("poll from {}: failing on purpose with HTTP {}", body.device_uid,
                options_.fail_status);
    if (options_.fail_body.empty()) {
      ReplyError(res, options_.fail_status, "tarnwick_sim_failure", "Simulated poll failure.");
    } else {
      res.status = options_.fail_status;
      // Parsed only to choose the content type; the configured text is sent unchanged either way.
      const bool is_json = json::Parse(options_.fail_body).has_value();
      res.set_content(options_.fail_body,
                      is_json ? std::string(kJSONType) : "text/plain; charset=UTF-8");
    }
    return;
  }
  // 0 or a negative number gives 5, 3 stays 3, and 80 is cut to 50.
  const std::int64_t max_jobs =
      body.max_jobs < 1 ? kDefaultMaxJobs : std::min(body.max_jobs, kMostJobsPerPoll);
  PollReply reply{.printer_id = kPrinterID,
                  .printer_name = options_.printer_name,
                  .polling_interval_sec = options_.interval_sec,
                  .jobs = queue_.Deliver(max_jobs),
                  .server_time_utc = UtcNow(false)};
  log::Printf("poll from {} ({}): {} job(s)", body.device_uid, body.status, reply.jobs.size());
  ReplyJson(res, 200, json::ToValue(reply));
}

void Server::Ack(const httplib::Request& req, httplib::Response& res) {
  AckRequest body;
  if (!DecodeBody(req, res, body)) return;
  if (body.job_token.empty()) {
    ReplyError(res, 400, "rest_missing_callback_param", "Missing parameter(s): job_token");
    return;
  }
  bool cut = false;
  const int status =
      queue_.Acknowledge(body.job_token, body.success, body.error, UtcNow(true), &cut);
  log::Printf("ack {}: success={} error={} -> HTTP {}{}", body.job_token, body.success,
              body.error.empty() ? "\"\"" : body.error, status, cut ? ", cut off" : "");
  // Comes first because a cut acknowledgement also carries status 500 and would otherwise be
  // answered in full by the branch below.
  if (cut) {
    CutReply(res);
  } else if (status == 404) {
    ReplyError(res, 404, "tarnwick_job_not_found", "No print job with this token.");
  } else if (status == 500) {
    ReplyError(res, 500, "tarnwick_sim_ack_failure", "Simulated acknowledgement failure.");
  } else {
    json::Value ok = json::Value::object();
    ok["ok"] = true;
    ok["job_token"] = body.job_token;
    ReplyJson(res, 200, ok);
  }
}

}  // namespace tarnwick::storesim
