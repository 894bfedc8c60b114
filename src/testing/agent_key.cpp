/*
 * Reads the agent's key file and drops trailing newlines, carriage returns and spaces: "abc \r\n"
 * gives "abc".
 */
#include "testing/agent_key.h"

#include "testing/files.h"

namespace tarnwick::testing {

std::string AgentKey(const std::filesystem::path& settings_folder) {
  std::string key = ReadFile(settings_folder / "ui-key");
  while (!key.empty() && (key.back() == '\n' || key.back() == '\r' || key.back() == ' '))
    key.pop_back();
  return key;
}

}  // namespace tarnwick::testing
