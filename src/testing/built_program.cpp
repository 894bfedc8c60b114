/*
 * Prefers the given path, then the build directory from the environment, then the current
 * directory; nothing checks that the program exists.
 */
#include "testing/built_program.h"

#include <cstdlib>

namespace tarnwick::testing {

std::string BuiltProgram(const char* compiled_path, const char* name) {
  if (compiled_path != nullptr && compiled_path[0] != '\0') return compiled_path;
  const char* dir = std::getenv("TARNWICK_BUILD_DIR");
  return std::string(dir != nullptr ? dir : ".") + "/" + name;
}

}  // namespace tarnwick::testing
