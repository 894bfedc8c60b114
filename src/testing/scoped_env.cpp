/*
 * Saves each variable's value before its first change and writes the saved values back in Restore.
 * Remember must run before setenv or unsetenv, or the changed value would be saved.
 */
#include "testing/scoped_env.h"

#include <algorithm>
#include <cstdlib>

namespace tarnwick::testing {

ScopedEnv& ScopedEnv::Set(std::string_view name, std::string_view value) {
  const std::string key(name);
  Remember(key);
  ::setenv(key.c_str(), std::string(value).c_str(), 1);
  return *this;
}

ScopedEnv& ScopedEnv::Unset(std::string_view name) {
  const std::string key(name);
  Remember(key);
  ::unsetenv(key.c_str());
  return *this;
}

void ScopedEnv::Restore() {
  for (const auto& [name, value] : saved_) {
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
  saved_.clear();
}

void ScopedEnv::Remember(const std::string& name) {
  // A second save would replace the original with a value the test itself had set.
  const bool known = std::ranges::any_of(saved_, [&](const auto& s) { return s.first == name; });
  if (known) return;
  const char* value = std::getenv(name.c_str());
  saved_.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
}

}  // namespace tarnwick::testing
