/*
 * Changes environment variables and keeps in saved_ what each held before its first change. Set
 * and Unset call Remember first, since afterwards the old value would be gone.
 */
#include "testing/scoped_env.h"

#include <algorithm>

#include "testing/scoped_env_system.h"

namespace tarnwick::testing {

ScopedEnv& ScopedEnv::Set(std::string_view name, std::string_view value) {
  const std::string key(name);
  Remember(key);
  SetEnv(key, std::string(value));
  return *this;
}

ScopedEnv& ScopedEnv::Unset(std::string_view name) {
  const std::string key(name);
  Remember(key);
  UnsetEnv(key);
  return *this;
}

void ScopedEnv::Restore() {
  for (const auto& [name, value] : saved_) {
    // No value means the variable did not exist, which differs from existing but empty.
    if (value) {
      SetEnv(name, *value);
    } else {
      UnsetEnv(name);
    }
  }
  // Makes the destructor's Restore do nothing after an explicit one, and lets the next Set
  // remember afresh.
  saved_.clear();
}

void ScopedEnv::Remember(const std::string& name) {
  const bool known = std::ranges::any_of(saved_, [&](const auto& s) { return s.first == name; });
  if (known) return;
  saved_.emplace_back(name, GetEnv(name));
}

}  // namespace tarnwick::testing
