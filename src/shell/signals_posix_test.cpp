#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "base/condition_variable.h"
#include "log/log.h"
#include "platform/platform.h"
#include "shell/signals.h"

namespace tarnwick::shell {
namespace {

TEST(SignalDescription, ConventionalNames) {
  EXPECT_EQ(SignalDescription(SIGINT), "interrupt");
  EXPECT_EQ(SignalDescription(SIGTERM), "terminated");
}

// Waits until `token` fires or the time is up; true when it fired.
bool WaitFor(StopToken token, std::chrono::seconds limit) {
  std::mutex mu;
  ConditionVariable cv;
  std::unique_lock lock(mu);
  cv.wait_for(lock, token, limit, [] { return false; });
  return token.stop_requested();
}

// Takes stop signals still pending from an earlier test, so each test starts clean.
void DrainPending() {
  for (const int signal : {SIGINT, SIGTERM}) {
    sigset_t pending;
    sigpending(&pending);
    if (sigismember(&pending, signal) == 1) platform::DiscardPendingSignal(signal);
  }
}

TEST(SignalTask, FirstSignalTriggersRunTokenLaterOnesAreAbsorbed) {
  // This thread has no other threads yet, so after blocking no one but the task takes the signals.
  BlockStopSignals();
  DrainPending();
  std::mutex mu;
  std::vector<std::string> lines;
  log::SetSinks(false, -1);
  log::SetHook([&](std::string_view line) {
    std::lock_guard lock(mu);
    lines.emplace_back(line);
  });

  StopSource run;
  {
    SignalTask task(run);
    ASSERT_EQ(::kill(::getpid(), SIGINT), 0);
    ASSERT_TRUE(WaitFor(run.get_token(), std::chrono::seconds(10)));
    ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
    ASSERT_EQ(::kill(::getpid(), SIGINT), 0);
  }  // the task is woken and joined here

  log::SetHook(nullptr);
  log::SetSinks(true, -1);
  DrainPending();
  std::lock_guard lock(mu);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].ends_with(" Received interrupt, shutting down Tarnwick Local Agent...\n"))
      << lines[0];
}

TEST(SignalTask, StopsWithoutAnySignal) {
  BlockStopSignals();
  DrainPending();
  StopSource run;
  { SignalTask task(run); }
  EXPECT_FALSE(run.stop_requested());
}

}  // namespace
}  // namespace tarnwick::shell
