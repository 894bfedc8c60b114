// SIGINT and SIGTERM end the agent in order. They are blocked in every thread and taken by one
// task with sigwait, so no handler runs at an arbitrary point and later signals are absorbed.
#pragma once

#include <string_view>
#include <thread>

#include "base/stop.h"
#include "base/thread.h"

namespace tarnwick::shell {

// Blocks SIGINT and SIGTERM in the calling thread. Called first in main, before any thread
// starts, so every thread inherits the mask and only the signal task receives them.
void BlockStopSignals();

// "interrupt", "terminated": the conventional description of a stop signal.
std::string_view SignalDescription(int signal);

// The signal task: on the first SIGINT or SIGTERM it logs "Received <description>, shutting down
// Tarnwick Local Agent..." and triggers the run token; later ones have no effect.
class SignalTask {
 public:
  explicit SignalTask(StopSource run);
  SignalTask(const SignalTask&) = delete;
  SignalTask& operator=(const SignalTask&) = delete;
  // Wakes the task and joins it.
  ~SignalTask();

 private:
  Thread thread_;
};

}  // namespace tarnwick::shell
