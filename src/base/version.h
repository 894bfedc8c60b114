// The agent's version, shown in the version line, the log and the web UI's status.
#pragma once

#include <string_view>

namespace tarnwick {

inline constexpr std::string_view kAgentVersion = "1.0.3";

}  // namespace tarnwick
