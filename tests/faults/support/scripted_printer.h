// A receipt printer on 127.0.0.1 that misbehaves on purpose. Each connection is one job and is
// treated by the next behaviour of the script (then the fallback): take every byte, reset the
// connection after some bytes, stop reading, or read slowly. Each connection is served on a
// thread of its own, so a stalled one does not hold up the next. The agent's status checks are
// read, left unanswered and not counted.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/thread.h"

namespace tarnwick::faults {

struct PrinterBehaviour {
  enum class Kind {
    Accept,       // reads until the agent closes
    ResetAfter,   // reads `bytes` bytes, then resets the connection
    StopReading,  // never reads; the connection is held until the printer goes
    Slow,         // reads `bytes` bytes every `gap` until the agent closes
  };
  Kind kind = Kind::Accept;
  std::size_t bytes = 0;
  std::chrono::milliseconds gap{0};
};

struct PrintedJob {
  std::string bytes;
  bool complete = false;  // the agent closed the connection after its last byte
};

class ScriptedPrinter {
 public:
  // Listens on `port` (0: a free one) with a small receive buffer and segment size, so a
  // printer that stops reading pushes back soon.
  explicit ScriptedPrinter(std::vector<PrinterBehaviour> script = {}, int port = 0);
  ~ScriptedPrinter();
  ScriptedPrinter(const ScriptedPrinter&) = delete;
  ScriptedPrinter& operator=(const ScriptedPrinter&) = delete;

  bool Listening() const { return listen_fd_ >= 0; }
  int Port() const { return port_; }
  // Jobs in order of connection; a job still being received is left out.
  std::vector<PrintedJob> Jobs() const;
  std::size_t Connections() const;
  bool WaitForJobs(std::size_t count, std::chrono::milliseconds limit) const;

 private:
  void Serve(StopToken stop);
  void Handle(int fd, PrinterBehaviour how, std::size_t slot, StopToken stop);

  int listen_fd_ = -1;
  int port_ = 0;
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  std::deque<PrinterBehaviour> script_;
  std::vector<std::optional<PrintedJob>> jobs_;  // one slot per connection
  std::vector<Thread> connections_;              // touched by the accept thread only
  Thread thread_;
};

}  // namespace tarnwick::faults
