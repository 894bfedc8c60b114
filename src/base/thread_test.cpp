#include "base/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "testing/wait.h"

namespace tarnwick {
namespace {

TEST(ThreadTest, GoingAwayStopsAndJoinsTheWork) {
  std::atomic<bool> started = false;
  std::atomic<bool> ended = false;
  {
    const Thread worker([&](const StopToken& stop) {
      started = true;
      while (!stop.stop_requested()) std::this_thread::yield();
      ended = true;
    });
    ASSERT_TRUE(testing::WaitUntil([&] { return started.load(); }));
  }
  EXPECT_TRUE(ended);
}

TEST(ThreadTest, WorkWithoutATokenGetsItsArguments) {
  int sum = 0;
  Thread adder([&sum](int a, int b) { sum = a + b; }, 2, 3);
  adder.join();
  EXPECT_FALSE(adder.joinable());
  EXPECT_EQ(sum, 5);
}

TEST(ThreadTest, AssigningOverARunningThreadStopsIt) {
  std::atomic<int> ended = 0;
  auto spin = [&](const StopToken& stop) {
    while (!stop.stop_requested()) std::this_thread::yield();
    ++ended;
  };
  Thread worker(spin);
  const StopToken first = worker.get_stop_token();
  worker = Thread(spin);
  EXPECT_TRUE(first.stop_requested());
  EXPECT_EQ(ended, 1);
  EXPECT_FALSE(worker.get_stop_token().stop_requested());

  std::vector<Thread> many;
  many.reserve(4);
  for (int i = 0; i < 4; ++i) many.emplace_back(spin);  // moves keep each thread's token
  many.clear();
  EXPECT_EQ(ended, 5);
  worker.request_stop();
  worker.join();
  EXPECT_EQ(ended, 6);
}

}  // namespace
}  // namespace tarnwick
