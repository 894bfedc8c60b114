/*
 * Each accepted socket becomes a Connection that Admit lists as receiving and hands to a thread,
 * where Run calls the serve callback and then destroys it. A connection moves one way through
 * header, body and handling: HeaderDone starts the body deadline, and Received leaves the
 * receiving list and asks for a handling slot. Reads pass through a buffer that Fill refills under
 * the phase's deadline, while writes go straight to the socket. The set's mutex guards the lists,
 * the counts and each connection's listing fields; phase, buffer and deadlines belong to the
 * serving thread and take no lock.
 */
#include "webui/connection.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <system_error>
#include <thread>

#include "webui/socket_calls.h"

namespace tarnwick::webui {
namespace {

thread_local Connection* t_current = nullptr;

// The reply to a header over its limit, written before the HTTP library could take it for a 400.
constexpr std::string_view kHeaderTooLarge =
    "HTTP/1.1 431 Request Header Fields Too Large\r\n"
    "Connection: close\r\n"
    "Content-Length: 32\r\n"
    "Content-Type: text/plain; charset=utf-8\r\n"
    "X-Content-Type-Options: nosniff\r\n"
    "\r\n"
    "request header fields too large\n";

}  // namespace

Connection::Connection(ConnectionSet& set, SocketHandle sock)
    : set_(set), sock_(sock), accepted_(Clock::now()) {}

Connection::~Connection() {
  // Forget comes first: once unlisted, no other thread can shut down this handle, which the system
  // may reuse as soon as it is closed.
  set_.Forget(*this);
  CloseSocket(sock_);
}

Connection* Connection::Current() { return t_current; }

void Connection::HeaderDone() {
  // The early-refusal hook can run twice for one request; a second call must neither restart the
  // body deadline nor move the phase back.
  if (phase_ != Phase::Header) return;
  phase_ = Phase::Body;
  body_deadline_ = Clock::now() + set_.limits_.body;
}

bool Connection::Received() {
  // A repeated call returns the first verdict and claims no second slot.
  if (phase_ == Phase::Handling) return handling_;
  HeaderDone();
  phase_ = Phase::Handling;
  return set_.StartHandling(*this);
}

Connection::Clock::time_point Connection::ReadDeadline() const {
  if (phase_ != Phase::Header) return body_deadline_;
  const Clock::time_point header_end = accepted_ + set_.limits_.header;
  // Both limits count from the accept, so trickled bytes gain no time. With the defaults, silence
  // ends the wait at 1 s, while a first byte at 0.9 s allows until 5 s.
  if (got_bytes_) return header_end;
  return std::min(header_end, accepted_ + set_.limits_.idle);
}

// Until the socket is ready for `event` or the deadline passes; a hang-up counts as ready, so
// the read or write that follows reports it.
bool Connection::WaitFor(platform::SocketEvent event, Clock::time_point deadline) const {
  return platform::WaitForSocketUntil(sock_, event, deadline) == platform::SocketWait::Ready;
}

std::ptrdiff_t Connection::Fill() {
  for (;;) {
    if (!WaitFor(platform::SocketEvent::Read, ReadDeadline())) {
      failed_ = true;  // too slow: the connection is closed without a reply
      return -1;
    }
    const std::ptrdiff_t n = ReceiveSome(sock_, buf_, sizeof buf_);
    if (n < 0) {
      if (n == kSocketRetry) continue;
      failed_ = true;
      return -1;
    }
    pos_ = 0;
    len_ = static_cast<std::size_t>(n);
    if (n > 0) got_bytes_ = true;
    return n;
  }
}

std::ptrdiff_t Connection::Read(char* ptr, std::size_t size) {
  if (failed_) return -1;
  if (pos_ == len_) {
    const std::ptrdiff_t got = Fill();
    if (got <= 0) return got;
  }
  const std::size_t n = std::min(size, len_ - pos_);
  // Bytes count when handed over, not when received, because one fill can hold both header and
  // body. If 300 of 4096 buffered bytes were taken before HeaderDone, the other 3796 count as
  // body.
  if (phase_ == Phase::Header) {
    header_bytes_ += n;
    if (header_bytes_ > set_.limits_.max_header_bytes) {
      RefuseHeader();
      return -1;
    }
  } else if (phase_ == Phase::Body) {
    body_bytes_ += n;
    if (body_bytes_ > set_.limits_.max_body_wire_bytes) {
      // failed_ stays false here, so the 413 reply can still be written.
      body_too_large_ = true;
      return -1;
    }
  }
  std::memcpy(ptr, buf_ + pos_, n);
  pos_ += n;
  return static_cast<std::ptrdiff_t>(n);
}

// The HTTP library would read on until the end of the header, then answer 400; the reply is written
// here instead and the connection refuses everything after it.
void Connection::RefuseHeader() {
  (void)SendAll(kHeaderTooLarge.data(), kHeaderTooLarge.size());
  failed_ = true;
}

bool Connection::SendAll(const char* ptr, std::size_t size) {
  // The clock starts at the first send and later calls share it, so many small writes cannot
  // extend the deadline.
  if (!writing_) {
    writing_ = true;
    write_deadline_ = Clock::now() + set_.limits_.write;
  }
  while (size > 0) {
    if (!WaitFor(platform::SocketEvent::Write, write_deadline_)) return false;
    const std::ptrdiff_t n = SendSome(sock_, ptr, size);
    if (n < 0) {
      if (n == kSocketRetry) continue;
      return false;
    }
    ptr += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

std::ptrdiff_t Connection::Write(const char* ptr, std::size_t size) {
  if (failed_) return -1;
  if (!SendAll(ptr, size)) {
    failed_ = true;
    return -1;
  }
  return static_cast<std::ptrdiff_t>(size);
}

bool Connection::IsReadable() const {
  // Buffered bytes come first, since the socket itself may have nothing more to deliver.
  return pos_ < len_ || WaitFor(platform::SocketEvent::Read, ReadDeadline());
}

bool Connection::IsWritable() const {
  if (failed_) return false;
  return WaitFor(platform::SocketEvent::Write,
                 writing_ ? write_deadline_ : Clock::now() + set_.limits_.write);
}

void Connection::RemoteAddress(std::string& ip, int& port) const { PeerAddress(sock_, ip, port); }

void Connection::LocalAddress(std::string& ip, int& port) const { OwnAddress(sock_, ip, port); }

ConnectionSet::ConnectionSet(ConnectionLimits limits, Serve serve)
    : limits_(limits), serve_(std::move(serve)) {}

ConnectionSet::~ConnectionSet() {
  DropReceiving();
  WaitIdle();
}

void ConnectionSet::Admit(SocketHandle sock) {
  auto conn = std::make_unique<Connection>(*this, sock);
  {
    std::lock_guard lock(mu_);
    // A listed pointer is alive while mu_ is held, because the destructor needs the same lock to
    // unlist itself.
    if (receiving_.size() >= limits_.max_receiving) {
      Connection* oldest = receiving_.front();
      ShutdownSocket(oldest->sock_);  // its thread sees the end of the stream and closes
      Unlist(*oldest);
    }
    conn->listed_at_ = receiving_.insert(receiving_.end(), conn.get());
    conn->listed_ = true;
    ++open_;
  }
  JoinFinished();
  // The thread's lambda takes a raw pointer: if the thread fails to start, an owning lambda would
  // destroy the connection under mu_, and Forget would lock it again.
  Connection* const raw = conn.release();
  // The thread's handle is stored under the lock that its last step, moving the handle to
  // finished_, waits for.
  std::unique_lock lock(mu_);
  const Threads::iterator self = running_.emplace(running_.end());
  try {
    *self = std::thread([this, self, raw] { Run(std::unique_ptr<Connection>(raw), self); });
  } catch (const std::system_error&) {
    // No thread to be had: the connection is closed unanswered.
    running_.erase(self);
    lock.unlock();
    delete raw;
    lock.lock();
    if (--open_ == 0) idle_cv_.notify_all();
  }
}

void ConnectionSet::Run(std::unique_ptr<Connection> c, Threads::iterator self) {
  t_current = c.get();
  serve_(*c);
  t_current = nullptr;
  // Destroyed before mu_ is taken, as Forget locks it, and before open_ drops, so WaitIdle returns
  // only after the socket is closed.
  c.reset();
  std::lock_guard lock(mu_);
  finished_.splice(finished_.end(), running_, self);
  if (--open_ == 0) idle_cv_.notify_all();
}

void ConnectionSet::JoinFinished() {
  Threads done;
  {
    std::lock_guard lock(mu_);
    done.swap(finished_);
  }
  for (std::thread& t : done) t.join();
}

bool ConnectionSet::StartHandling(Connection& c) {
  std::lock_guard lock(mu_);
  // Unlisted even when refused, so that neither Admit nor DropReceiving cuts off the 503 reply.
  Unlist(c);
  if (handling_ >= limits_.max_handling) return false;
  ++handling_;
  c.handling_ = true;
  return true;
}

void ConnectionSet::Forget(Connection& c) {
  std::lock_guard lock(mu_);
  Unlist(c);
  if (c.handling_) --handling_;
  c.handling_ = false;
}

void ConnectionSet::Unlist(Connection& c) {
  if (!c.listed_) return;
  receiving_.erase(c.listed_at_);
  c.listed_ = false;
}

void ConnectionSet::DropReceiving() {
  std::lock_guard lock(mu_);
  for (Connection* c : receiving_) {
    ShutdownSocket(c->sock_);
    // Clearing the flag keeps a later Unlist from erasing through an iterator that clear()
    // invalidates.
    c->listed_ = false;
  }
  receiving_.clear();
}

void ConnectionSet::WaitIdle() {
  {
    std::unique_lock lock(mu_);
    idle_cv_.wait(lock, [this] { return open_ == 0; });
  }
  // Run moves its handle in the same locked step that lowers open_, so at zero none is left in
  // running_.
  JoinFinished();
}

}  // namespace tarnwick::webui
