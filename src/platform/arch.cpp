/*
 * Names the architecture the program was built for, chosen at compile time from predefined macros.
 */
#include "platform/platform.h"

namespace tarnwick::platform {

std::string_view ArchName() {
#if defined(__aarch64__) || defined(__arm64__) || defined(_M_ARM64)
  return "arm64";
#elif defined(__x86_64__) || defined(_M_X64)
  return "amd64";
#else
  return "unknown";
#endif
}

}  // namespace tarnwick::platform
