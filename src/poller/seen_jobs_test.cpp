#include "poller/seen_jobs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnwick::poller {
namespace {

std::string Token(int i) { return "job-" + std::to_string(i); }

TEST(SeenJobs, RemembersTheLast500AndSlides) {
  SeenJobs seen;
  for (int i = 0; i < 500; ++i) seen.Mark(Token(i));
  EXPECT_TRUE(seen.Contains(Token(0)));
  EXPECT_TRUE(seen.Contains(Token(499)));

  seen.Mark(Token(500));  // the 501st pushes out exactly the oldest
  EXPECT_FALSE(seen.Contains(Token(0)));
  EXPECT_TRUE(seen.Contains(Token(1)));
  EXPECT_TRUE(seen.Contains(Token(500)));

  // A known token keeps its place: marking it again does not make it young.
  seen.Mark(Token(1));
  seen.Mark(Token(501));
  EXPECT_FALSE(seen.Contains(Token(1)));
  EXPECT_TRUE(seen.Contains(Token(2)));
}

TEST(SeenJobs, EmptyTokenIsNeverRemembered) {
  SeenJobs seen(2);
  seen.Mark("");
  EXPECT_FALSE(seen.Contains(""));
  seen.Mark("a");
  seen.Mark("b");
  EXPECT_TRUE(seen.Contains("a"));  // the empty token took no slot
}

// Long tokens are kept as a short fingerprint that still tells them apart.
TEST(SeenJobs, LongTokensAreRememberedByFingerprint) {
  const std::string a(1 << 20, 'a');
  std::string b = a;
  b[b.size() / 2] = 'b';
  EXPECT_EQ(SeenJobs::KeyOf("short"), "short");
  EXPECT_EQ(SeenJobs::KeyOf(std::string(256, 'x')), std::string(256, 'x'));
  EXPECT_LT(SeenJobs::KeyOf(a).size(), 64u);
  EXPECT_NE(SeenJobs::KeyOf(a), SeenJobs::KeyOf(b));

  SeenJobs seen;
  EXPECT_TRUE(seen.Mark(a));
  EXPECT_FALSE(seen.Mark(a));
  EXPECT_TRUE(seen.Contains(a));
  EXPECT_FALSE(seen.Contains(b));
  EXPECT_EQ(seen.Keys(), std::vector<std::string>{SeenJobs::KeyOf(a)});
}

// Keys read back from the journal slide in as if marked one by one, duplicates included.
TEST(SeenJobs, RestoreKeepsTheNewestWindow) {
  SeenJobs seen(3);
  const std::vector<std::string> keys = {"k1", "k2", "k1", "", "k3", "k4"};
  seen.Restore(keys);
  EXPECT_EQ(seen.Keys(), (std::vector<std::string>{"k2", "k3", "k4"}));
  EXPECT_FALSE(seen.Contains("k1"));
}

}  // namespace
}  // namespace tarnwick::poller
