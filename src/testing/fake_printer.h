// A raw receipt printer on 127.0.0.1 for tests: every connection is one job, its bytes kept once
// the sender closes the connection. Status requests (DLE EOT) go unanswered, as on an older
// printer, and a connection of nothing else is no job.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/thread.h"
#include "testing/loopback.h"
#include "testing/wait.h"

namespace tarnwick::testing {

class FakePrinter {
 public:
  FakePrinter();
  ~FakePrinter();
  FakePrinter(const FakePrinter&) = delete;
  FakePrinter& operator=(const FakePrinter&) = delete;

  // 0 when no socket could be opened.
  int Port() const { return listener_.Port(); }
  // The jobs received completely so far, in arrival order.
  std::vector<std::string> Jobs() const;
  // Waits until at least `count` jobs have been received completely.
  bool WaitForJobs(std::size_t count, std::chrono::milliseconds limit = kLimit) const;
  // The n-th job (from 0) once it has fully arrived, or nothing after `limit`.
  std::optional<std::string> Job(std::size_t n, std::chrono::milliseconds limit = kLimit) const;

 private:
  void Serve(const StopToken& stop);

  Listener listener_{16};
  mutable std::mutex mu_;
  mutable std::condition_variable arrived_;
  std::vector<std::string> jobs_;
  Thread thread_;  // last: stopped and joined before the rest goes
};

}  // namespace tarnwick::testing
