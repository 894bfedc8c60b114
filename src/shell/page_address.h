// Finding the running agent's page from outside it: its address and key in the settings folder,
// and a one-time address asked of it. Used by `tarnwick-agent -url` and by a second desktop start
// that hands over to the running instance.
#pragma once

#include <cstdio>
#include <string>

#include "base/error.h"
#include "shell/options.h"

namespace tarnwick::shell {

// Where the agent for these options listens: -addr when given, else the address the running
// agent noted beside its settings, else the default.
std::string RunningAgentAddress(const Options& options);

// A one-time address of the page of the agent these options name (-config, -addr).
Result<std::string> RunningAgentPageAddress(const Options& options);

// `-url`: the address on `out` and 0, or a message for the shop owner on `err` and 1.
int PrintPageAddress(const Options& options, std::FILE* out, std::FILE* err);

}  // namespace tarnwick::shell
