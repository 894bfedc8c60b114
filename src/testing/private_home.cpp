/*
 * Keeps one table of per-user variables and offers it in two forms: as entries for a child's
 * environment and as changes to this process. Both go through PrivateHomeVariables, so a variable
 * added there reaches both.
 */
#include "testing/private_home.h"

namespace tarnwick::testing {

std::vector<std::pair<std::string, std::string>> PrivateHomeVariables(const std::string& home) {
  // With home "/tmp/h", XDG_CONFIG_HOME and APPDATA are both "/tmp/h/xdg". The folders are only
  // named here, not created.
  return {{"HOME", home},
          {"XDG_CONFIG_HOME", home + "/xdg"},
          {"XDG_CACHE_HOME", home + "/.cache"},
          {"USERPROFILE", home},
          {"APPDATA", home + "/xdg"},
          {"LOCALAPPDATA", home + "/.cache"}};
}

std::vector<std::string> PrivateHomeEnv(const std::string& home) {
  std::vector<std::string> entries;
  for (const auto& [name, value] : PrivateHomeVariables(home))
    entries.push_back(name + "=" + value);
  return entries;
}

void UsePrivateHome(ScopedEnv& env, const std::string& home) {
  for (const auto& [name, value] : PrivateHomeVariables(home)) env.Set(name, value);
}

}  // namespace tarnwick::testing
