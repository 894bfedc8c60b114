/*
 * Plays a printer that answers real-time status requests while it collects jobs. Serve handles one
 * connection at a time on a background thread and passes the growing bytes to Answer, which
 * replies to each complete request as it comes in. When the connection ends it is counted either
 * as a status check or as a job. Answers, delay, jobs, counts and history are shared with the
 * test's threads under mu_, and changed_ wakes the waiting ones.
 */
#include "testing/status_printer.h"

#include "base/thread.h"
#include "platform/descriptors.h"
#include "platform/socket_wait.h"

namespace tarnwick::testing {

// The answers need no lock here, since the thread starts only afterwards.
StatusPrinter::StatusPrinter(StatusAnswers answers) : answers_(answers) {
  if (listener_.Fd() != platform::kNoSocket)
    thread_ = Thread([this](StopToken stop) { Serve(stop); });
}

// The join waits for Serve to return; an answer delay already being slept through is not cut
// short.
StatusPrinter::~StatusPrinter() {
  thread_.request_stop();
  if (thread_.joinable()) thread_.join();
}

void StatusPrinter::SetAnswers(StatusAnswers answers) {
  std::lock_guard lock(mu_);
  answers_ = answers;
}

void StatusPrinter::SetAnswerDelay(std::chrono::milliseconds delay) {
  std::lock_guard lock(mu_);
  delay_ = delay;
}

// Goes on from `scanned`, so bytes of earlier reads are not answered twice, and leaves a request
// split between two reads for the next call. Returns only_requests, turned false by a byte that
// belongs to no request.
bool StatusPrinter::Answer(SocketHandle conn, const std::string& bytes, std::size_t& scanned,
                           bool only_requests, const StopToken& stop) {
  // DLE EOT n: 0x10 0x04 n, n from 1 to 4.
  while (scanned + 3 <= bytes.size()) {
    // Unsigned, so that a byte of 0x80 or above compares as a large number and is refused.
    const auto n = static_cast<std::uint8_t>(bytes[scanned + 2]);
    if (bytes[scanned] != '\x10' || bytes[scanned + 1] != '\x04' || n < 1 || n > 4) {
      // Moves on by one byte only, so a request behind other data is still found: in 41 10 04 01
      // the 41 is skipped and the rest answered, but the connection is now a job.
      ++scanned;
      only_requests = false;
      continue;
    }
    scanned += 3;
    std::optional<std::uint8_t> reply;
    std::chrono::milliseconds delay;
    {
      std::lock_guard lock(mu_);
      // Request 3 gets no reply, and neither does one whose answer is unset; both still count as
      // requests.
      reply = n == 1   ? answers_.printer
              : n == 2 ? answers_.offline_cause
              : n == 4 ? answers_.paper
                       : std::nullopt;
      // Copied under the lock, so that neither the sleep nor the write below holds up SetAnswers
      // or the waiting tests.
      delay = delay_;
    }
    if (!reply) continue;
    if (delay.count() > 0 && !stop.stop_requested()) std::this_thread::sleep_for(delay);
    const char b = static_cast<char>(*reply);
    [[maybe_unused]] const long sent = WriteSocket(conn, &b, 1);
  }
  return only_requests;
}

void StatusPrinter::Serve(const StopToken& stop) {
  while (!stop.stop_requested()) {
    // 50 ms ticks let the stop request through.
    if (platform::WaitForSocket(listener_.Fd(), platform::SocketEvent::Read, 50) !=
        platform::SocketWait::Ready)
      continue;
    const SocketHandle conn = platform::AcceptConnection(listener_.Fd());
    if (conn == platform::kNoSocket) continue;
    std::string bytes;
    std::size_t scanned = 0;
    bool only_requests = true;
    char buf[16384];
    while (!stop.stop_requested()) {
      if (platform::WaitForSocket(conn, platform::SocketEvent::Read, 20) !=
          platform::SocketWait::Ready)
        continue;
      const long n = ReadSocket(conn, buf, sizeof buf);
      if (n <= 0) break;
      bytes.append(buf, static_cast<std::size_t>(n));
      only_requests = Answer(conn, bytes, scanned, only_requests, stop);
    }
    CloseSocket(conn);
    // A partial request left at the end makes the connection a job too.
    const bool check = only_requests && !bytes.empty() && scanned == bytes.size();
    {
      // Count or job and its history letter change under one lock, so a reader sees them together.
      // A check followed by a job gives "sj". A connection that sent nothing is an empty job.
      std::lock_guard lock(mu_);
      if (check) {
        ++checks_;
      } else {
        jobs_.push_back(std::move(bytes));
      }
      history_ += check ? 's' : 'j';
    }
    changed_.notify_all();
  }
}

std::vector<std::string> StatusPrinter::Jobs() const {
  std::lock_guard lock(mu_);
  return jobs_;
}

bool StatusPrinter::WaitForJobs(std::size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mu_);
  return changed_.wait_for(lock, limit, [&] { return jobs_.size() >= count; });
}

std::size_t StatusPrinter::StatusChecks() const {
  std::lock_guard lock(mu_);
  return checks_;
}

bool StatusPrinter::WaitForStatusChecks(std::size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mu_);
  return changed_.wait_for(lock, limit, [&] { return checks_ >= count; });
}

std::string StatusPrinter::History() const {
  std::lock_guard lock(mu_);
  return history_;
}

}  // namespace tarnwick::testing
