#include "poller/wake_signal.h"

#include <gtest/gtest.h>

#include <thread>

#include "base/thread.h"

namespace tarnwick::poller {
namespace {

using namespace std::chrono_literals;
using Outcome = WakeSignal::Outcome;

TEST(WakeSignal, RepeatedRequestsCollapseIntoOne) {
  WakeSignal wake;
  StopSource run;
  wake.Notify();
  wake.Notify();
  EXPECT_EQ(wake.WaitFor(run.get_token(), 10s), Outcome::Woken);
  EXPECT_EQ(wake.WaitFor(run.get_token(), 20ms), Outcome::TimedOut);
}

TEST(WakeSignal, WakesAWaiterFromAnotherThread) {
  WakeSignal wake;
  StopSource run;
  Thread waker([&] { wake.Notify(); });
  EXPECT_EQ(wake.WaitFor(run.get_token(), 60s), Outcome::Woken);
}

TEST(WakeSignal, StopEndsTheWaitAtOnce) {
  WakeSignal wake;
  StopSource run;
  Thread stopper([&] { run.request_stop(); });
  EXPECT_EQ(wake.WaitFor(run.get_token(), 60s), Outcome::Stopped);
  // A request made before stopping does not outlive the stop.
  wake.Notify();
  EXPECT_EQ(wake.WaitFor(run.get_token(), 60s), Outcome::Stopped);
}

}  // namespace
}  // namespace tarnwick::poller
