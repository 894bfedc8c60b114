/*
 * Plays a raw-port printer whose connections each follow one scripted behaviour. The accept thread
 * peeks at a new connection, sends status checks to Drain, and gives every other one the next
 * behaviour, a slot in jobs_ and a thread running Handle. Handle collects the bytes on its own and
 * fills its slot only once the connection is closed, then wakes WaitForJobs. Script and slots are
 * guarded by the mutex.
 */
#include "support/scripted_printer.h"

#include <sys/socket.h>
#include <unistd.h>

#include "base/thread.h"
#include "support/sockets.h"

namespace tarnwick::faults {
namespace {

using namespace std::chrono_literals;

// A printer's small buffer and an Ethernet-sized segment: one that stops reading pushes back
// after about 100 KiB, as a real one on the LAN does, instead of the megabytes loopback takes in.
constexpr int kReceiveBuffer = 4096;
constexpr int kSegment = 1000;

// The agent's status check opens with DLE EOT 1 on a connection of its own. It is read and left
// unanswered, as an older printer does, and takes no behaviour of the script.
bool IsStatusCheck(int fd) {
  // Runs on the accept thread, so a client that sends nothing delays the next accept by up to a
  // second and is then treated as a job.
  if (WaitReadable(fd, 1s) != Ready::Yes) return false;
  char head[3];
  // MSG_PEEK leaves the bytes in the queue, so Handle still receives a job from its first byte.
  const ssize_t n = ::recv(fd, head, sizeof head, MSG_PEEK);
  return n == 3 && head[0] == '\x10' && head[1] == '\x04' && head[2] == '\x01';
}

void Drain(int fd, const StopToken& stop) {
  char buf[256];
  while (!stop.stop_requested()) {
    const Ready r = WaitReadable(fd, 50ms);
    if (r == Ready::TimedOut) continue;
    if (::read(fd, buf, sizeof buf) <= 0) break;
  }
  ::close(fd);
}

}  // namespace

ScriptedPrinter::ScriptedPrinter(std::vector<PrinterBehaviour> script, int port)
    : port_(port), script_(script.begin(), script.end()) {
  listen_fd_ = ListenLoopback(port_, kReceiveBuffer, kSegment);
  if (listen_fd_ >= 0) thread_ = Thread([this](StopToken stop) { Serve(stop); });
}

ScriptedPrinter::~ScriptedPrinter() {
  // The accept thread goes first, since it alone adds to connections_.
  if (thread_.joinable()) {
    thread_.request_stop();
    thread_.join();
  }
  // All are asked to stop before the first join, so they wind down side by side.
  for (auto& c : connections_) c.request_stop();
  connections_.clear();  // joins
  if (listen_fd_ >= 0) ::close(listen_fd_);
}

std::vector<PrintedJob> ScriptedPrinter::Jobs() const {
  std::lock_guard lock(mu_);
  std::vector<PrintedJob> out;
  for (const auto& j : jobs_)
    if (j) out.push_back(*j);
  return out;
}

std::size_t ScriptedPrinter::Connections() const {
  // Counts jobs still being received as well, unlike Jobs().
  std::lock_guard lock(mu_);
  return jobs_.size();
}

bool ScriptedPrinter::WaitForJobs(std::size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mu_);
  return cv_.wait_for(lock, limit, [&] {
    std::size_t done = 0;
    for (const auto& j : jobs_) done += j ? 1 : 0;
    return done >= count;
  });
}

void ScriptedPrinter::Serve(StopToken stop) {
  while (!stop.stop_requested()) {
    const int fd = AcceptWithin(listen_fd_, 50ms);
    if (fd < 0) continue;
    if (IsStatusCheck(fd)) {
      connections_.emplace_back([fd](StopToken s) { Drain(fd, s); });
      continue;
    }
    // Stays at the default, Accept, once the script is used up.
    PrinterBehaviour how;
    std::size_t slot = 0;
    {
      std::lock_guard lock(mu_);
      if (!script_.empty()) {
        how = script_.front();
        script_.pop_front();
      }
      // Taking the slot at accept keeps the order of connection even when a later job ends first.
      // Handle gets the index, not a reference, because the vector may move its elements as it
      // grows.
      slot = jobs_.size();
      jobs_.emplace_back();
    }
    connections_.emplace_back([this, fd, how, slot](StopToken s) { Handle(fd, how, slot, s); });
  }
}

void ScriptedPrinter::Handle(int fd, PrinterBehaviour how, std::size_t slot, StopToken stop) {
  PrintedJob job;
  char buf[16384];
  bool reset = false;
  // Such a job is filed only when the printer stops, empty and not complete.
  if (how.kind == PrinterBehaviour::Kind::StopReading) {
    while (!stop.stop_requested()) std::this_thread::sleep_for(50ms);
  } else {
    while (!stop.stop_requested()) {
      const Ready r = WaitReadable(fd, 50ms);
      if (r == Ready::TimedOut) continue;
      std::size_t want = sizeof buf;
      if (how.kind == PrinterBehaviour::Kind::ResetAfter) {
        // Never reads past the limit: with `bytes` 1000 and 900 received, 100 are asked for.
        // `bytes` has to be above 0 here and for Slow, as a read of 0 bytes returns 0, just like
        // the agent's close.
        want = std::min(want, how.bytes - job.bytes.size());
      } else if (how.kind == PrinterBehaviour::Kind::Slow) {
        want = std::min(want, how.bytes);
      }
      const ssize_t n = ::read(fd, buf, want);
      if (n <= 0) {
        // 0 is an orderly close; an error such as a reset leaves the job incomplete.
        job.complete = n == 0;
        break;
      }
      job.bytes.append(buf, static_cast<std::size_t>(n));
      if (how.kind == PrinterBehaviour::Kind::ResetAfter && job.bytes.size() >= how.bytes) {
        reset = true;
        break;
      }
      if (how.kind == PrinterBehaviour::Kind::Slow) std::this_thread::sleep_for(how.gap);
    }
  }
  if (reset) {
    CloseWithReset(fd);
  } else {
    ::close(fd);
  }
  {
    std::lock_guard lock(mu_);
    jobs_[slot] = std::move(job);
  }
  cv_.notify_all();
}

}  // namespace tarnwick::faults
