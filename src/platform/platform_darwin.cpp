#include <stdlib.h>

#include "platform/platform.h"

namespace tarnwick::platform {

System Current() { return System::Darwin; }
std::string_view OSName() { return "darwin"; }

Result<std::string> UserConfigDir() {
  auto home = HomeDir();
  if (!home) return home;
  return *home + "/Library/Application Support";
}

Result<void> RandomBytes(std::span<std::uint8_t> out) {
  ::arc4random_buf(out.data(), out.size());
  return {};
}

}  // namespace tarnwick::platform
