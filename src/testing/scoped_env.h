// Environment variables changed for the length of a test (a private HOME, XDG_CONFIG_HOME, PATH,
// CUPS_SERVER) and put back as they were, unset ones unset again, when the object goes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnwick::testing {

class ScopedEnv {
 public:
  ScopedEnv() = default;
  ~ScopedEnv() { Restore(); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  // Each variable's first value is remembered the first time it is named, so a variable named
  // here and later changed directly (setenv, unsetenv) in the test is restored too.
  ScopedEnv& Set(std::string_view name, std::string_view value);
  ScopedEnv& Unset(std::string_view name);

  // Puts every named variable back now and forgets them; the object may be used again.
  void Restore();

 private:
  void Remember(const std::string& name);

  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace tarnwick::testing
