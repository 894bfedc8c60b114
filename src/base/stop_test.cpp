#include "base/stop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

#include "testing/wait.h"

namespace tarnwick {
namespace {

TEST(StopTest, FirstRequestWinsAndEachCallbackRunsOnce) {
  StopSource source;
  const StopToken token = source.get_token();
  std::atomic<int> runs_a = 0;
  std::atomic<int> runs_b = 0;
  const StopCallback a(token, [&] { ++runs_a; });
  const StopCallback b(token, [&] { ++runs_b; });
  EXPECT_FALSE(token.stop_requested());

  std::atomic<int> winners = 0;
  {
    std::vector<std::thread> askers;
    askers.reserve(8);
    for (int i = 0; i < 8; ++i)
      askers.emplace_back([&] { winners += source.request_stop() ? 1 : 0; });
    for (auto& t : askers) t.join();
  }
  EXPECT_EQ(winners, 1);
  EXPECT_FALSE(source.request_stop());
  EXPECT_TRUE(token.stop_requested());
  EXPECT_TRUE(StopSource(source).stop_requested());  // copies share the request
  EXPECT_EQ(runs_a, 1);
  EXPECT_EQ(runs_b, 1);
}

TEST(StopTest, CallbackAfterTheStopRunsAtOnceOnTheRegisteringThread) {
  StopSource source;
  source.request_stop();
  std::thread::id ran_on;
  const StopCallback late(source.get_token(), [&] { ran_on = std::this_thread::get_id(); });
  EXPECT_EQ(ran_on, std::this_thread::get_id());
}

TEST(StopTest, RemovedCallbackNeverRuns) {
  StopSource source;
  int runs = 0;
  std::optional<StopCallback<std::function<void()>>> gone;
  gone.emplace(source.get_token(), [&] { ++runs; });
  const StopCallback kept(source.get_token(), [&] { runs += 10; });
  gone.reset();
  source.request_stop();
  EXPECT_EQ(runs, 10);
}

TEST(StopTest, WhetherAStopIsPossible) {
  EXPECT_FALSE(StopToken().stop_possible());
  int runs = 0;
  {
    const StopCallback never(StopToken(), [&] { ++runs; });
  }
  EXPECT_EQ(runs, 0);

  StopToken orphan;
  {
    const StopSource source;
    orphan = source.get_token();
    EXPECT_TRUE(orphan.stop_possible());
  }
  EXPECT_FALSE(orphan.stop_possible());  // no source is left to ask

  StopToken asked;
  {
    StopSource source;
    asked = source.get_token();
    source.request_stop();
  }
  EXPECT_TRUE(asked.stop_possible());
  EXPECT_TRUE(asked.stop_requested());
}

// The destructor of a callback running on another thread waits until it returns, so the state
// the callback touches is still there.
TEST(StopTest, DestroyingARunningCallbackWaitsForIt) {
  StopSource source;
  std::atomic<bool> entered = false;
  std::atomic<bool> release = false;
  std::atomic<bool> finished = false;
  auto callback = std::make_unique<StopCallback<std::function<void()>>>(source.get_token(), [&] {
    entered = true;
    while (!release) std::this_thread::yield();
    finished = true;
  });
  std::thread asker([&] { source.request_stop(); });
  ASSERT_TRUE(testing::WaitUntil([&] { return entered.load(); }));
  bool finished_when_destroyed = false;
  std::thread destroyer([&] {
    callback.reset();
    finished_when_destroyed = finished;
  });
  release = true;
  destroyer.join();
  asker.join();
  EXPECT_TRUE(finished_when_destroyed);
}

TEST(StopTest, CallbackMayDestroyItself) {
  StopSource source;
  std::unique_ptr<StopCallback<std::function<void()>>> self;
  self = std::make_unique<StopCallback<std::function<void()>>>(source.get_token(),
                                                               [&] { self.reset(); });
  source.request_stop();  // returns: the destructor does not wait for its own call
  EXPECT_EQ(self, nullptr);
}

}  // namespace
}  // namespace tarnwick
