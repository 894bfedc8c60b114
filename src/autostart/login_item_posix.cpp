/*
 * Ties the shared login item code to the running system and its real executable path.
 */
#include "autostart/login_item.h"

#include "autostart/autostart.h"

namespace tarnwick::autostart {

Result<void> SetEnabled(bool enabled) {
  return SetEnabledFor(platform::Current(), enabled, ExecutablePath);
}

}  // namespace tarnwick::autostart
