// A condition variable whose waits also end when a stop is asked for, for any lock type: the
// standard's condition_variable_any with its stop-token waits, which some standard libraries
// lack. It keeps the standard's member names.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <type_traits>
#include <utility>

#include "base/stop.h"

namespace tarnwick {

// NOLINTBEGIN(readability-identifier-naming): the standard's member names.

class ConditionVariable {
 public:
  void notify_one() noexcept {
    { const std::lock_guard inner(mutex_); }
    cv_.notify_one();
  }
  void notify_all() noexcept {
    { const std::lock_guard inner(mutex_); }
    cv_.notify_all();
  }

  // Waits until `pred` holds or the stop is asked for, and returns `pred()`.
  template <class Lock, class Predicate>
  bool wait(Lock& lock, const StopToken& stop, Predicate pred) {
    return WaitUntil<std::nullptr_t>(lock, stop, nullptr, std::move(pred));
  }

  // The same with a deadline: false when it passed (or the stop came) and `pred` still fails.
  template <class Lock, class Clock, class Duration, class Predicate>
  bool wait_until(Lock& lock, const StopToken& stop,
                  const std::chrono::time_point<Clock, Duration>& deadline, Predicate pred) {
    return WaitUntil(lock, stop, &deadline, std::move(pred));
  }

  template <class Lock, class Rep, class Period, class Predicate>
  bool wait_for(Lock& lock, const StopToken& stop, const std::chrono::duration<Rep, Period>& delay,
                Predicate pred) {
    return wait_until(lock, stop, std::chrono::steady_clock::now() + delay, std::move(pred));
  }

  // The same waits without a stop.
  template <class Lock, class Predicate>
  void wait(Lock& lock, Predicate pred) {
    (void)wait(lock, StopToken(), std::move(pred));
  }
  template <class Lock, class Clock, class Duration, class Predicate>
  bool wait_until(Lock& lock, const std::chrono::time_point<Clock, Duration>& deadline,
                  Predicate pred) {
    return wait_until(lock, StopToken(), deadline, std::move(pred));
  }
  template <class Lock, class Rep, class Period, class Predicate>
  bool wait_for(Lock& lock, const std::chrono::duration<Rep, Period>& delay, Predicate pred) {
    return wait_for(lock, StopToken(), delay, std::move(pred));
  }

 private:
  // Waits on our own mutex, taken before the caller's lock is released and held until the wait
  // begins, so a notify or stop between the caller's check and the wait is never lost. The
  // caller's lock is never taken while our mutex is held.
  template <class TimePoint, class Lock, class Predicate>
  bool WaitUntil(Lock& lock, const StopToken& stop, const TimePoint* deadline, Predicate pred) {
    if (stop.stop_requested()) return pred();
    const StopCallback wake(stop, [this] { notify_all(); });
    while (!pred()) {
      std::unique_lock inner(mutex_);
      if (stop.stop_requested()) return false;
      lock.unlock();
      bool timed_out = false;
      if constexpr (std::is_null_pointer_v<TimePoint>) {
        cv_.wait(inner);
      } else {
        timed_out = cv_.wait_until(inner, *deadline) == std::cv_status::timeout;
      }
      inner.unlock();
      lock.lock();
      if (timed_out) return pred();
    }
    return true;
  }

  std::mutex mutex_;
  std::condition_variable cv_;
};

// NOLINTEND(readability-identifier-naming)

}  // namespace tarnwick
