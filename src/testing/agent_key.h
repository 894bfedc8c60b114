// The page key of an agent a test started, read from that agent's settings folder, and the
// header that carries it on the agent's local API.
#pragma once

#include <filesystem>
#include <string>

namespace tarnwick::testing {

inline constexpr const char* kAgentKeyHeader = "X-Agent-Key";

// The key in "ui-key" in `settings_folder` (the folder of the agent's config.json); empty until
// the agent has made it.
std::string AgentKey(const std::filesystem::path& settings_folder);

}  // namespace tarnwick::testing
