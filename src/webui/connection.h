// One accepted web UI connection, read and written under deadlines that cover the whole request
// rather than each read, and the set of them. Every connection runs on a thread of its own, so a
// slow handler (a test print, a LAN scan, lpstat) holds up nobody else. Connections still sending
// their request are what a slow or hostile client piles up: they are capped, and at the cap the
// oldest gives way, so a fresh request from the page always gets in.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/socket_wait.h"
#include "webui/connection_limits.h"
#include "webui/socket_calls.h"

namespace tarnwick::webui {

class ConnectionSet;

// The byte stream the HTTP library parses one request from and writes its reply to.
class Connection final {
 public:
  Connection(ConnectionSet& set, SocketHandle sock);
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  // Leaves the set's books and closes the socket.
  ~Connection();

  // The connection this thread serves; nullptr on any other thread.
  static Connection* Current();

  // The header has been parsed: the body's deadline and byte limit apply from now on.
  void HeaderDone();
  // The whole request is in and its handler is about to run; false when too many requests are
  // in progress already.
  bool Received();
  // The body went over its byte limit on the wire.
  bool BodyTooLarge() const { return body_too_large_; }

  // The stream's side: reads and writes under the deadline of the current phase.
  bool IsReadable() const;
  bool IsWritable() const;
  std::ptrdiff_t Read(char* ptr, std::size_t size);
  std::ptrdiff_t Write(const char* ptr, std::size_t size);
  void RemoteAddress(std::string& ip, int& port) const;
  void LocalAddress(std::string& ip, int& port) const;
  SocketHandle Socket() const { return sock_; }

 private:
  friend class ConnectionSet;
  using Clock = std::chrono::steady_clock;
  enum class Phase { Header, Body, Handling };

  Clock::time_point ReadDeadline() const;
  bool WaitFor(platform::SocketEvent event, Clock::time_point deadline) const;
  std::ptrdiff_t Fill();
  bool SendAll(const char* ptr, std::size_t size);
  void RefuseHeader();

  ConnectionSet& set_;
  const SocketHandle sock_;
  const Clock::time_point accepted_;
  Phase phase_ = Phase::Header;
  Clock::time_point body_deadline_{};
  Clock::time_point write_deadline_{};
  bool writing_ = false;
  bool failed_ = false;  // timed out, cut off or refused: nothing more is read or written
  bool got_bytes_ = false;
  bool body_too_large_ = false;
  std::size_t header_bytes_ = 0;
  std::size_t body_bytes_ = 0;
  char buf_[4096];
  std::size_t pos_ = 0, len_ = 0;

  // Kept by the set under its lock.
  std::list<Connection*>::iterator listed_at_;
  bool listed_ = false;
  bool handling_ = false;
};

class ConnectionSet {
 public:
  using Serve = std::function<void(Connection&)>;

  ConnectionSet(ConnectionLimits limits, Serve serve);
  ConnectionSet(const ConnectionSet&) = delete;
  ConnectionSet& operator=(const ConnectionSet&) = delete;
  ~ConnectionSet();

  // Serves an accepted socket on a thread of its own, then closes it. At the cap of connections
  // still sending their request, the oldest of them is cut off first.
  void Admit(SocketHandle sock);
  // Cuts off every connection still sending its request; the others finish their replies.
  void DropReceiving();
  // Returns once every admitted connection is closed.
  void WaitIdle();

  const ConnectionLimits& Limits() const { return limits_; }

 private:
  friend class Connection;
  using Threads = std::list<std::thread>;
  void Run(std::unique_ptr<Connection> c, Threads::iterator self);
  // Joins the threads whose connections have closed.
  void JoinFinished();
  bool StartHandling(Connection& c);
  void Forget(Connection& c);
  void Unlist(Connection& c);

  const ConnectionLimits limits_;
  const Serve serve_;
  std::mutex mu_;
  std::condition_variable idle_cv_;
  std::list<Connection*> receiving_;  // oldest first
  std::size_t handling_ = 0;
  std::size_t open_ = 0;
  // Every connection's thread is joined, none detached: mingw-w64's threads library recycles a
  // detached thread's records while that thread still runs its exit, which can leave a later
  // thread spinning for ever on a lock in them.
  Threads running_;
  Threads finished_;
};

}  // namespace tarnwick::webui
