/*
 * Turns process signals into a stop request. One thread loops in sigwait on the same set that
 * BlockStopSignals masks, and the first signal it takes triggers the run source.
 */
#include "shell/signals.h"

#include <pthread.h>
#include <signal.h>

#include "base/stop.h"
#include "log/log.h"

namespace tarnwick::shell {
namespace {

sigset_t StopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

void BlockStopSignals() {
  const sigset_t set = StopSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

std::string_view SignalDescription(int signal) {
  switch (signal) {
    case SIGINT:
      return "interrupt";
    case SIGTERM:
      return "terminated";
    default:
      return "signal";
  }
}

SignalTask::SignalTask(StopSource run)
    : thread_([run](StopToken self) mutable {
        const sigset_t set = StopSignals();
        // sigwait needs its signals blocked in the waiting thread; unblocked, the destructor's
        // SIGTERM could end the whole process.
        pthread_sigmask(SIG_BLOCK, &set, nullptr);
        bool handled = false;
        for (;;) {
          int signal = 0;
          if (sigwait(&set, &signal) != 0) continue;
          // Checked before logging, so the SIGTERM the destructor sends ends the loop without a
          // message or a run stop. This relies on the destructor requesting the stop before it
          // sends the signal.
          if (self.stop_requested()) return;
          if (handled) continue;  // the stop is already under way
          handled = true;
          log::Printf("Received {}, shutting down Tarnwick Local Agent...",
                      SignalDescription(signal));
          run.request_stop();
        }
      }) {}

SignalTask::~SignalTask() {
  thread_.request_stop();
  // Directed at the task's own thread, which keeps the signal blocked: it only ends its sigwait.
  pthread_kill(thread_.native_handle(), SIGTERM);  // NOLINT(bugprone-bad-signal-to-kill-thread)
}

}  // namespace tarnwick::shell
