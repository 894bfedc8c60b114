#include "poller/seen_jobs.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnwick::poller {
namespace {

std::string token(int i) { return "job-" + std::to_string(i); }

TEST(SeenJobs, RemembersTheLast500AndSlides) {
  SeenJobs seen;
  for (int i = 0; i < 500; ++i) seen.Mark(token(i));
  EXPECT_TRUE(seen.Contains(token(0)));
  EXPECT_TRUE(seen.Contains(token(499)));

  seen.Mark(token(500));  // the 501st pushes out exactly the oldest
  EXPECT_FALSE(seen.Contains(token(0)));
  EXPECT_TRUE(seen.Contains(token(1)));
  EXPECT_TRUE(seen.Contains(token(500)));

  // A known token keeps its place: marking it again does not make it young.
  seen.Mark(token(1));
  seen.Mark(token(501));
  EXPECT_FALSE(seen.Contains(token(1)));
  EXPECT_TRUE(seen.Contains(token(2)));
}

TEST(SeenJobs, EmptyTokenIsNeverRemembered) {
  SeenJobs seen(2);
  seen.Mark("");
  EXPECT_FALSE(seen.Contains(""));
  seen.Mark("a");
  seen.Mark("b");
  EXPECT_TRUE(seen.Contains("a"));  // the empty token took no slot
}

}  // namespace
}  // namespace tarnwick::poller
