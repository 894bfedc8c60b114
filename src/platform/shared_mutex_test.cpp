#include "platform/shared_mutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

namespace tarnwick::platform {
namespace {

// Writers that all take a new lock at the same moment, while readers look: no change is lost
// and no reader sees one half made.
TEST(SharedMutex, WritersOnANewLockNeverOverlap) {
  constexpr int kWriters = 4, kEach = 100;
  for (int round = 0; round < 50; ++round) {
    SharedMutex mu;
    long count = 0, copy = 0;  // a writer changes both; a reader finds them equal
    std::atomic<int> ready{0};
    std::atomic<int> torn{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2 * kWriters; ++t) {
      threads.emplace_back([&, writer = t % 2 == 0] {
        ++ready;
        while (ready.load() < 2 * kWriters) std::this_thread::yield();
        for (int i = 0; i < kEach; ++i) {
          if (writer) {
            const std::unique_lock lock(mu);
            const long seen = count;
            std::this_thread::yield();
            count = seen + 1;
            copy = count;
          } else {
            const std::shared_lock lock(mu);
            if (count != copy) ++torn;
          }
        }
      });
    }
    for (auto& t : threads) t.join();
    ASSERT_EQ(count, kWriters * kEach) << "round " << round;
    ASSERT_EQ(torn.load(), 0) << "round " << round;
  }
}

}  // namespace
}  // namespace tarnwick::platform
