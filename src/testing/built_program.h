// Where a program built beside the tests (tarnwick-agent, tarnwick-store-sim) is.
#pragma once

#include <string>

namespace tarnwick::testing {

// The compile-time path when one is given (not null, not empty), else $TARNWICK_BUILD_DIR/<name>
// (./<name> without it).
std::string BuiltProgram(const char* compiled_path, const char* name);

}  // namespace tarnwick::testing
