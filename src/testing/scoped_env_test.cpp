/*
 * Checks ScopedEnv against the real process environment, with one variable set beforehand and one
 * unset.
 */
#include "testing/scoped_env.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace tarnwick::testing {
namespace {

// Keeps an unset variable (nullopt) apart from one set to an empty string.
std::optional<std::string> Get(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? std::optional<std::string>(v) : std::nullopt;
}

constexpr const char* kSet = "TARNWICK_SCOPED_ENV_SET";
constexpr const char* kUnset = "TARNWICK_SCOPED_ENV_UNSET";

TEST(ScopedEnv, RestoresSetAndUnsetVariables) {
  ::setenv(kSet, "before", 1);
  ::unsetenv(kUnset);
  {
    // The inner scope ends before the final checks, so they see what the destructor restored.
    ScopedEnv env;
    env.Set(kSet, "one").Set(kUnset, "two");
    EXPECT_EQ(Get(kSet), "one");
    EXPECT_EQ(Get(kUnset), "two");
    env.Set(kSet, "three");         // the first value stays the one restored
    ::setenv(kUnset, "direct", 1);  // changed behind its back, restored as well
    env.Unset(kSet);
    EXPECT_EQ(Get(kSet), std::nullopt);
  }
  EXPECT_EQ(Get(kSet), "before");
  EXPECT_EQ(Get(kUnset), std::nullopt);
  ::unsetenv(kSet);
}

TEST(ScopedEnv, RestoreNowAndUseAgain) {
  ::setenv(kSet, "before", 1);
  ScopedEnv env;
  env.Set(kSet, "during");
  env.Restore();
  EXPECT_EQ(Get(kSet), "before");
  ::setenv(kSet, "between", 1);
  // Restore forgot the variable, so this Set saves "between", not the earlier "before".
  env.Set(kSet, "again");
  env.Restore();
  EXPECT_EQ(Get(kSet), "between") << "the value at the second first use";
  ::unsetenv(kSet);
}

}  // namespace
}  // namespace tarnwick::testing
