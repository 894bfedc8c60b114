/*
 * Runs each kind of wait against a second thread that notifies, asks for a stop or does nothing.
 * The threads are not synchronised with the start of the wait, so a signal may come before or
 * during it and the result must be the same.
 */
#include "base/condition_variable.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

namespace tarnwick {
namespace {

using std::chrono_literals::operator""ms;
using std::chrono_literals::operator""s;

// `open` is guarded by `mu` and is set before the notify, so a waiter that wakes sees it.
struct Gate {
  std::mutex mu;
  ConditionVariable cv;
  bool open = false;
};

TEST(ConditionVariableTest, WaitsEndOnNotifyOnStopOrOnTheDeadline) {
  enum class Wake { Notify, Stop, Deadline };
  struct Case {
    const char* name;
    Wake wake;
    bool want;
  };
  for (const Case& c : {Case{"notified", Wake::Notify, true}, Case{"stopped", Wake::Stop, false},
                        Case{"timed out", Wake::Deadline, false}}) {
    SCOPED_TRACE(c.name);
    Gate gate;
    StopSource run;
    std::thread other([&] {
      if (c.wake == Wake::Stop) run.request_stop();
      if (c.wake != Wake::Notify) return;
      {
        const std::lock_guard lock(gate.mu);
        gate.open = true;
      }
      gate.cv.notify_one();
    });
    std::unique_lock lock(gate.mu);
    // The 600 s limit is far beyond what a wake-up needs, so only the deadline case is meant to
    // run out of time.
    const auto limit = c.wake == Wake::Deadline ? 20ms : 600s;
    EXPECT_EQ(gate.cv.wait_for(lock, run.get_token(), limit, [&] { return gate.open; }), c.want);
    EXPECT_TRUE(lock.owns_lock());
    // Released before the join, because the other thread takes the same mutex on the notify path.
    lock.unlock();
    other.join();
  }
}

TEST(ConditionVariableTest, UntimedWaitEndsOnStop) {
  Gate gate;
  StopSource run;
  std::thread stopper([&] { run.request_stop(); });
  std::unique_lock lock(gate.mu);
  // The predicate never holds, so nothing but the stop can end this wait.
  EXPECT_FALSE(gate.cv.wait(lock, run.get_token(), [] { return false; }));
  lock.unlock();
  stopper.join();

  // After the stop a wait only reports the predicate.
  lock.lock();
  EXPECT_FALSE(gate.cv.wait(lock, run.get_token(), [] { return false; }));
  // The stop came long before the deadline, yet the result is true, because the predicate decides
  // it.
  EXPECT_TRUE(gate.cv.wait_until(lock, run.get_token(), std::chrono::steady_clock::now() + 600s,
                                 [] { return true; }));
}

TEST(ConditionVariableTest, WaitsWithoutAStopEndOnNotifyOrTheDeadline) {
  Gate gate;
  std::thread opener([&] {
    {
      const std::lock_guard lock(gate.mu);
      gate.open = true;
    }
    gate.cv.notify_all();
  });
  std::unique_lock lock(gate.mu);
  gate.cv.wait(lock, [&] { return gate.open; });
  EXPECT_TRUE(gate.open);
  // Without a stop and with a predicate that never holds, only the deadline ends the wait.
  EXPECT_FALSE(gate.cv.wait_for(lock, 20ms, [] { return false; }));
  lock.unlock();
  opener.join();
}

}  // namespace
}  // namespace tarnwick
