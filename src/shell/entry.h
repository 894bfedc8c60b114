// The process entry behind main: options, the version line, then the agent's run.
#pragma once

#include <span>
#include <string>

namespace tarnwick::shell {

// Takes the whole argument vector (program name first) and returns the exit status. Expects
// SIGINT and SIGTERM to be blocked already (BlockStopSignals).
int Main(std::span<const std::string> argv);

}  // namespace tarnwick::shell
