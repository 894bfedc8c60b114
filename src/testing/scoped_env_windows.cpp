#include <cstdlib>

#include "platform/wide_text.h"
#include "testing/scoped_env_system.h"

namespace tarnwick::testing {

// The C runtime's wide calls, which change the runtime's copy and the process environment (what
// GetEnvironmentVariableW and child processes see) together.
std::optional<std::string> GetEnv(const std::string& name) {
  const wchar_t* value = ::_wgetenv(platform::Widen(name).c_str());
  if (value == nullptr) return std::nullopt;
  return platform::Narrow(value);
}

void SetEnv(const std::string& name, const std::string& value) {
  // An empty value would remove the variable: Windows cannot hold a set but empty one this way.
  ::_wputenv_s(platform::Widen(name).c_str(), platform::Widen(value).c_str());
}

void UnsetEnv(const std::string& name) { ::_wputenv_s(platform::Widen(name).c_str(), L""); }

}  // namespace tarnwick::testing
