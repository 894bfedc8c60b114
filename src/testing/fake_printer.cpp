/*
 * Accepts connections on a background thread and turns the bytes of each into one stored job,
 * unless they were only status requests. Serve takes one connection at a time, so jobs are stored
 * in the order connections are accepted and a later sender waits in the listen backlog. The job
 * list is shared with the test's threads under mu_, and arrived_ wakes those waiting for a job.
 */
#include "testing/fake_printer.h"

#include "base/thread.h"
#include "platform/descriptors.h"
#include "platform/socket_wait.h"

namespace tarnwick::testing {
namespace {

// A connection that carried nothing but real-time status requests (DLE EOT n) is the agent's
// status check, not a job. This printer is an older one: it does not answer them.
bool OnlyStatusRequests(const std::string& bytes) {
  // An empty connection is not a status check, so it is kept as an empty job. Six bytes 10 04 01
  // 10 04 04 are two requests and give true; a seventh byte gives false.
  if (bytes.empty() || bytes.size() % 3 != 0) return false;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    if (bytes[i] != '\x10' || bytes[i + 1] != '\x04' || bytes[i + 2] < 1 || bytes[i + 2] > 4)
      return false;
  }
  return true;
}

}  // namespace

FakePrinter::FakePrinter() {
  if (listener_.Fd() != platform::kNoSocket)
    thread_ = Thread([this](StopToken stop) { Serve(stop); });
}

// Without a listener no thread was started, hence the joinable check. Serve notices the stop at
// its next 50 ms tick, also in the middle of a connection.
FakePrinter::~FakePrinter() {
  thread_.request_stop();
  if (thread_.joinable()) thread_.join();
}

void FakePrinter::Serve(const StopToken& stop) {
  while (!stop.stop_requested()) {
    // 50 ms ticks let the stop request through.
    if (platform::WaitForSocket(listener_.Fd(), platform::SocketEvent::Read, 50) !=
        platform::SocketWait::Ready)
      continue;
    const SocketHandle conn = platform::AcceptConnection(listener_.Fd());
    if (conn == platform::kNoSocket) continue;
    std::string job;
    char buf[16384];
    while (!stop.stop_requested()) {
      if (platform::WaitForSocket(conn, platform::SocketEvent::Read, 50) !=
          platform::SocketWait::Ready)
        continue;
      const long n = ReadSocket(conn, buf, sizeof buf);
      // The end of the stream and a read error both finish the job with the bytes received so far.
      if (n <= 0) break;
      job.append(buf, static_cast<std::size_t>(n));
    }
    CloseSocket(conn);
    if (OnlyStatusRequests(job)) continue;
    {
      std::lock_guard lock(mu_);
      jobs_.push_back(std::move(job));
    }
    arrived_.notify_all();
  }
}

std::vector<std::string> FakePrinter::Jobs() const {
  std::lock_guard lock(mu_);
  return jobs_;
}

bool FakePrinter::WaitForJobs(std::size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mu_);
  return arrived_.wait_for(lock, limit, [&] { return jobs_.size() >= count; });
}

std::optional<std::string> FakePrinter::Job(std::size_t n, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mu_);
  // Job n exists once the list holds n + 1 entries, so the test is "more than n". The entry is
  // copied out while the lock is still held.
  if (!arrived_.wait_for(lock, limit, [&] { return jobs_.size() > n; })) return std::nullopt;
  return jobs_[n];
}

}  // namespace tarnwick::testing
