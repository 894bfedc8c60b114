#include "platform/platform.h"

#include <signal.h>
#include <stdlib.h>

namespace tarnwick::platform {

System Current() { return System::Darwin; }
std::string_view OSName() { return "darwin"; }

Result<std::string> UserConfigDir() {
  auto home = HomeDir();
  if (!home) return home;
  return *home + "/Library/Application Support";
}

// No sigtimedwait here; the signal is known to be pending, so sigwait returns at once.
void DiscardPendingSignal(int signal) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  int taken = 0;
  ::sigwait(&set, &taken);
}

Result<void> RandomBytes(std::span<std::uint8_t> out) {
  ::arc4random_buf(out.data(), out.size());
  return {};
}

}  // namespace tarnwick::platform
