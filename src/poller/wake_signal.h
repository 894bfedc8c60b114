// The poll loop's wake-up request: a single pending flag, so any number of requests made while
// the loop is busy or waiting collapse into one extra poll.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "base/condition_variable.h"
#include "base/stop.h"

namespace tarnwick::poller {

class WakeSignal {
 public:
  enum class Outcome { Woken, TimedOut, Stopped };

  // Sets the flag without waiting; does nothing when it is already set.
  void Notify();
  // Waits up to `delay` for the flag (and clears it), or until `stop` fires.
  Outcome WaitFor(StopToken stop, std::chrono::milliseconds delay);

 private:
  std::mutex mu_;
  ConditionVariable cv_;
  bool pending_ = false;
};

}  // namespace tarnwick::poller
