/*
 * Speaks HTTP by hand over a raw socket, so that a reply can be cut, dripped or withheld at will.
 * A single thread accepts a connection, reads one request, sorts it into non-HTTP, acknowledgement
 * or poll, acts out the chosen reply and closes the socket before it accepts again. A trickle or a
 * hang therefore holds up the next connection until the client closes or the store stops. Script,
 * fallback and records are shared with the test's thread under one mutex, which is not held during
 * socket reads and writes, so a test can look or change the script while a slow reply runs.
 */
#include "support/fake_store.h"

#include <fmt/format.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>

#include "base/thread.h"
#include "support/sockets.h"

namespace tarnwick::faults {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Covers the whole request, not each read. A client that stalls half-way ends up with `http`
// false.
constexpr auto kRequestReadLimit = 5s;
constexpr std::string_view kHeaderEnd = "\r\n\r\n";

std::string_view Reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 204:
      return "No Content";
    case 401:
      return "Unauthorized";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    default:
      return "Status";
  }
}

// "Content-Length: N" of a request head, 0 when absent.
std::size_t ContentLength(std::string_view head) {
  // Header names are case-insensitive, so the search runs on a lower-case copy. The leading line
  // break keeps "X-Content-Length:" from matching, and 17 is the length of the search text, line
  // break and colon included.
  std::string lower(head);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const auto at = lower.find("\r\ncontent-length:");
  if (at == std::string::npos) return 0;
  return std::strtoull(lower.c_str() + at + 17, nullptr, 10);
}

struct Request {
  bool http = false;
  std::string path;
  std::string body;
};

// Reads one request; `http` is false when the first bytes are not an HTTP request line.
Request ReadRequest(int fd, StopToken stop) {
  Request req;
  std::string data;
  const auto deadline = Clock::now() + kRequestReadLimit;
  char buf[4096];
  std::size_t head_end = std::string::npos;
  std::size_t want = 0;
  while (!stop.stop_requested() && Clock::now() < deadline) {
    // Short waits let a stop be noticed soon. Ready::Closed goes on to read(), which still hands
    // out bytes that came before the close.
    if (WaitReadable(fd, 50ms) == Ready::TimedOut) continue;
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) return req;
    data.append(buf, static_cast<std::size_t>(n));
    // A TLS ClientHello starts with the record type 0x16, never with a method name.
    if (!std::isupper(static_cast<unsigned char>(data[0]))) return req;
    if (head_end == std::string::npos) {
      // Searched from the start each time, as the blank line may be split between two reads.
      head_end = data.find(kHeaderEnd);
      if (head_end == std::string::npos) continue;
      // With the blank line at 100 and a Content-Length of 20, the request is complete at 100 + 4
      // + 20 = 124 bytes.
      want = head_end + kHeaderEnd.size() + ContentLength(data.substr(0, head_end));
    }
    if (data.size() >= want) break;
  }
  if (head_end == std::string::npos || data.size() < want) return req;
  // In "POST /agent/ack HTTP/1.1" the spaces are at 4 and 15, which leaves the 10 characters of
  // the path. A query string would stay part of it.
  const auto sp1 = data.find(' ');
  const auto sp2 = data.find(' ', sp1 + 1);
  req.http = sp1 != std::string::npos && sp2 != std::string::npos;
  if (req.http) req.path = data.substr(sp1 + 1, sp2 - sp1 - 1);
  req.body = data.substr(head_end + kHeaderEnd.size());
  return req;
}

std::string Head(const StoreReply& r, std::size_t length) {
  std::string h = fmt::format("HTTP/1.1 {} {}\r\n", r.status, Reason(r.status));
  // A 204 has no body by definition, so it announces neither type nor length.
  if (r.status != 204) {
    h += fmt::format("Content-Type: {}\r\nContent-Length: {}\r\n", r.content_type, length);
  }
  return h + "Connection: close\r\n\r\n";
}

// Holds the connection until the peer closes it or the store stops.
void WaitForPeerClose(int fd, StopToken stop) {
  char buf[512];
  while (!stop.stop_requested()) {
    const Ready r = WaitReadable(fd, 50ms);
    if (r == Ready::TimedOut) continue;
    if (r == Ready::Closed || ::read(fd, buf, sizeof buf) <= 0) return;
  }
}

void Reply(int fd, const StoreReply& r, StopToken stop) {
  const std::string whole = Head(r, r.body.size()) + r.body;
  switch (r.kind) {
    case StoreReply::Kind::Respond:
      // The half close marks the end of the reply, and the full close waits for the client.
      // Closing with unread input would make TCP send a reset, which can cost the client the
      // reply.
      SendAll(fd, whole, stop);
      ::shutdown(fd, SHUT_WR);
      WaitForPeerClose(fd, stop);
      ::close(fd);
      return;
    case StoreReply::Kind::ResetAtOnce:
      CloseWithReset(fd);
      return;
    case StoreReply::Kind::ResetMidReply:
      // The head announces the full length, so the client can tell that the body is short: of 101
      // bytes it gets 50.
      SendAll(fd, Head(r, r.body.size()) + r.body.substr(0, r.body.size() / 2), stop);
      std::this_thread::sleep_for(100ms);  // let the client take in the part that was sent
      CloseWithReset(fd);
      return;
    case StoreReply::Kind::Trickle:
      // The head trickles too, so even an empty body takes minutes, not seconds, with the default
      // content type. The one-second wait does not watch `stop`; the next SendAll does.
      for (char c : whole) {
        if (!SendAll(fd, std::string_view(&c, 1), stop)) break;
        // A second between bytes; a closed peer ends the trickle at once.
        if (WaitReadable(fd, 1000ms) != Ready::TimedOut) break;
      }
      ::close(fd);
      return;
    case StoreReply::Kind::Hang:
      WaitForPeerClose(fd, stop);
      ::close(fd);
      return;
  }
}

}  // namespace

StoreReply PollReplyWith(const json::Value& jobs, const std::string& printer_name,
                         int interval_sec) {
  json::Value body = {{"printer_id", 1},
                      {"printer_name", printer_name},
                      {"polling_interval_sec", interval_sec},
                      {"jobs", jobs},
                      {"server_time_utc", "2026-12-20 07:00:00"}};
  return StoreReply{.body = json::Dump(body)};
}

FakeStore::FakeStore(StoreReply fallback, int port) : port_(port), fallback_(std::move(fallback)) {
  // Replaces port 0 by the port really taken. If listening fails, no thread is started and
  // Listening() is false.
  listen_fd_ = ListenLoopback(port_);
  if (listen_fd_ >= 0) thread_ = Thread([this](StopToken stop) { Serve(stop); });
}

FakeStore::~FakeStore() {
  // The thread still polls the listening socket, so it is joined before that descriptor is closed.
  if (thread_.joinable()) {
    thread_.request_stop();
    thread_.join();
  }
  if (listen_fd_ >= 0) ::close(listen_fd_);
}

void FakeStore::Script(std::vector<StoreReply> replies) {
  std::lock_guard lock(mu_);
  // Added behind replies that are still waiting; nothing is replaced.
  for (auto& r : replies) script_.push_back(std::move(r));
}

void FakeStore::SetFallback(StoreReply fallback) {
  std::lock_guard lock(mu_);
  fallback_ = std::move(fallback);
}

std::size_t FakeStore::Polls() const {
  std::lock_guard lock(mu_);
  return poll_times_.size();
}

std::vector<std::chrono::steady_clock::time_point> FakeStore::PollTimes() const {
  std::lock_guard lock(mu_);
  return poll_times_;
}

std::vector<json::Value> FakeStore::Acks() const {
  std::lock_guard lock(mu_);
  return acks_;
}

bool FakeStore::WaitForAcks(std::size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mu_);
  // `count` is the total since the store was made, not the number that arrive during this call.
  return cv_.wait_for(lock, limit, [&] { return acks_.size() >= count; });
}

std::size_t FakeStore::NonHTTPConnections() const {
  std::lock_guard lock(mu_);
  return non_http_;
}

void FakeStore::Serve(StopToken stop) {
  while (!stop.stop_requested()) {
    const int fd = AcceptWithin(listen_fd_, 50ms);
    if (fd >= 0) Handle(fd, stop);
  }
}

void FakeStore::Handle(int fd, StopToken stop) {
  const Request req = ReadRequest(fd, stop);
  // A connection closed before a whole request came in lands here too, and is counted.
  if (!req.http) {
    {
      std::lock_guard lock(mu_);
      ++non_http_;
    }
    // What a plain HTTP server says to bytes it cannot read.
    SendAll(fd, "HTTP/1.1 400 Bad Request\r\nConnection: close\r\nContent-Length: 0\r\n\r\n", stop);
    ::close(fd);
    return;
  }
  if (req.path.ends_with("/agent/ack")) {
    {
      std::lock_guard lock(mu_);
      // Recorded before the answer goes out, so an agent that has its "ok" is already visible in
      // Acks(). A body that is not JSON is kept as a string.
      acks_.push_back(json::Parse(req.body).value_or(json::Value(req.body)));
    }
    cv_.notify_all();
    Reply(fd, StoreReply{.body = R"({"ok":true})"}, stop);
    return;
  }
  StoreReply r;
  {
    std::lock_guard lock(mu_);
    // Any other path counts as a poll, noted before the reply, so a hanging one is counted
    // already.
    poll_times_.push_back(Clock::now());
    // Each poll uses up one scripted reply, while the fallback is copied and stays.
    if (script_.empty()) {
      r = fallback_;
    } else {
      r = std::move(script_.front());
      script_.pop_front();
    }
  }
  Reply(fd, r, stop);
}

}  // namespace tarnwick::faults
