/*
 * Checks the retry delay against a table of intervals and failure counts, then at the extremes of
 * the count.
 */
#include "poller/backoff.h"

#include <gtest/gtest.h>

namespace tarnwick::poller {
namespace {

TEST(ComputeBackoff, FollowsTheTable) {
  struct Case {
    std::int64_t interval;
    std::int64_t delays[6];  // failures 1..6
  } cases[] = {
      {2, {2, 4, 8, 16, 30, 30}},
      {5, {5, 10, 20, 30, 30, 30}},
      {10, {10, 20, 30, 30, 30, 30}},
      {20, {20, 30, 30, 30, 30, 30}},
      {60, {60, 30, 30, 30, 30, 30}},
      // Intervals below 2 fall back to 5.
      {1, {5, 10, 20, 30, 30, 30}},
      {0, {5, 10, 20, 30, 30, 30}},
  };
  for (const auto& c : cases) {
    for (std::int64_t n = 1; n <= 6; ++n) {
      SCOPED_TRACE(::testing::Message() << "interval " << c.interval << " failure " << n);
      // Failure n sits at index n - 1. For interval 20 the second failure doubles to 40, which the
      // cap turns into 30.
      EXPECT_EQ(ComputeBackoff(c.interval, n).count(), c.delays[n - 1]);
    }
  }
}

TEST(ComputeBackoff, ZeroFailuresAndHugeCountsStayBounded) {
  // Zero failures take the same early return as the first one, so 60 comes back uncapped.
  EXPECT_EQ(ComputeBackoff(5, 0).count(), 5);
  EXPECT_EQ(ComputeBackoff(60, 0).count(), 60);
  // No overflow however long the store stays away.
  EXPECT_EQ(ComputeBackoff(2, 1'000'000).count(), 30);
}

}  // namespace
}  // namespace tarnwick::poller
