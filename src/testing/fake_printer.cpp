#include "testing/fake_printer.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "base/thread.h"
#include "platform/descriptors.h"

namespace tarnwick::testing {
namespace {

// A connection that carried nothing but real-time status requests (DLE EOT n) is the agent's
// status check, not a job. This printer is an older one: it does not answer them.
bool OnlyStatusRequests(const std::string& bytes) {
  if (bytes.empty() || bytes.size() % 3 != 0) return false;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    if (bytes[i] != '\x10' || bytes[i + 1] != '\x04' || bytes[i + 2] < 1 || bytes[i + 2] > 4)
      return false;
  }
  return true;
}

}  // namespace

FakePrinter::FakePrinter() {
  if (listener_.Fd() >= 0) thread_ = Thread([this](StopToken stop) { Serve(stop); });
}

FakePrinter::~FakePrinter() {
  thread_.request_stop();
  if (thread_.joinable()) thread_.join();
}

void FakePrinter::Serve(const StopToken& stop) {
  while (!stop.stop_requested()) {
    pollfd p{listener_.Fd(), POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;  // 50 ms ticks let the stop request through
    const int conn = platform::AcceptConnection(listener_.Fd());
    if (conn < 0) continue;
    std::string job;
    char buf[16384];
    while (!stop.stop_requested()) {
      pollfd c{conn, POLLIN, 0};
      if (::poll(&c, 1, 50) <= 0) continue;
      const ssize_t n = ::read(conn, buf, sizeof buf);
      if (n <= 0) break;
      job.append(buf, static_cast<std::size_t>(n));
    }
    ::close(conn);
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
  if (!arrived_.wait_for(lock, limit, [&] { return jobs_.size() > n; })) return std::nullopt;
  return jobs_[n];
}

}  // namespace tarnwick::testing
