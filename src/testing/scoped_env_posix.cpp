/*
 * Reads and changes the process environment through the C library's calls.
 */
#include <cstdlib>

#include "testing/scoped_env_system.h"

namespace tarnwick::testing {

std::optional<std::string> GetEnv(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  // Copied at once, because a later setenv or unsetenv may invalidate the pointer from getenv.
  return std::string(value);
}

void SetEnv(const std::string& name, const std::string& value) {
  ::setenv(name.c_str(), value.c_str(), 1);
}

void UnsetEnv(const std::string& name) { ::unsetenv(name.c_str()); }

}  // namespace tarnwick::testing
