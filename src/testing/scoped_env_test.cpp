/*
 * Checks that ScopedEnv brings back the values from before its first change, both when it goes out
 * of scope and on an explicit Restore. The tests prepare and read the real process environment
 * through the same system functions ScopedEnv uses, and remove their variables at the end.
 */
#include "testing/scoped_env.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "testing/scoped_env_system.h"

namespace tarnwick::testing {
namespace {

std::optional<std::string> Get(const char* name) { return GetEnv(name); }

constexpr const char* kSet = "TARNWICK_SCOPED_ENV_SET";
constexpr const char* kUnset = "TARNWICK_SCOPED_ENV_UNSET";

TEST(ScopedEnv, RestoresSetAndUnsetVariables) {
  SetEnv(kSet, "before");
  UnsetEnv(kUnset);
  {
    ScopedEnv env;
    env.Set(kSet, "one").Set(kUnset, "two");
    EXPECT_EQ(Get(kSet), "one");
    EXPECT_EQ(Get(kUnset), "two");
    env.Set(kSet, "three");    // the first value stays the one restored
    SetEnv(kUnset, "direct");  // changed behind its back, restored as well
    env.Unset(kSet);
    EXPECT_EQ(Get(kSet), std::nullopt);
  }
  // The scope has ended: kSet went through "one", "three" and unset, yet returns to "before".
  EXPECT_EQ(Get(kSet), "before");
  EXPECT_EQ(Get(kUnset), std::nullopt);
  UnsetEnv(kSet);
}

TEST(ScopedEnv, RestoreNowAndUseAgain) {
  SetEnv(kSet, "before");
  ScopedEnv env;
  env.Set(kSet, "during");
  env.Restore();
  EXPECT_EQ(Get(kSet), "before");
  // Changed while nothing is remembered, so the Set below takes "between" as the value to restore,
  // not "before".
  SetEnv(kSet, "between");
  env.Set(kSet, "again");
  env.Restore();
  EXPECT_EQ(Get(kSet), "between") << "the value at the second first use";
  UnsetEnv(kSet);
}

}  // namespace
}  // namespace tarnwick::testing
