// The console's stop events (Ctrl-C, Ctrl-Break, the window closed, log-off, shutdown) end the
// agent as SIGINT and SIGTERM do elsewhere. The system calls the handler on a thread of its own;
// the handler only records the event, and the signal task logs it and starts the stop.
#include "shell/signals.h"

#include <atomic>

#include "base/stop.h"
#include "log/log.h"
#include "platform/win32.h"

namespace tarnwick::shell {
namespace {

struct ConsoleEvents {
  // Manual-reset: set once by the first event, it stays set.
  HANDLE arrived = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<int> first{-1};
};

ConsoleEvents& Events() {
  static ConsoleEvents events;
  return events;
}

BOOL WINAPI OnConsoleEvent(DWORD type) {
  ConsoleEvents& events = Events();
  int none = -1;
  events.first.compare_exchange_strong(none, static_cast<int>(type));
  ::SetEvent(events.arrived);
  // After the window closes, or at log-off or shutdown, the process ends once the handler
  // returns: it waits instead, so the agent stops in order and the system ends it afterwards.
  if (type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT) {
    ::Sleep(INFINITE);
  }
  return TRUE;
}

}  // namespace

// Installed first in main, so an event that comes before the signal task waits for it.
void BlockStopSignals() { ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

std::string_view SignalDescription(int signal) {
  switch (signal) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      return "interrupt";
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      return "terminated";
    default:
      return "signal";
  }
}

SignalTask::SignalTask(StopSource run)
    : thread_([run](StopToken self) mutable {
        const HANDLE wake = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        StopCallback on_stop(self, [wake] { ::SetEvent(wake); });
        const HANDLE events[] = {wake, Events().arrived};
        if (::WaitForMultipleObjects(2, events, FALSE, INFINITE) == WAIT_OBJECT_0 + 1 &&
            !self.stop_requested()) {
          log::Printf("Received {}, shutting down Tarnwick Local Agent...",
                      SignalDescription(Events().first.load()));
          run.request_stop();
        }
        ::CloseHandle(wake);
      }) {}

// Later events find the handler still installed and change nothing.
SignalTask::~SignalTask() { thread_.request_stop(); }

}  // namespace tarnwick::shell
