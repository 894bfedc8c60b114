// Start at login: a per-user login item that runs the agent with -minimized. On macOS a launchd
// agent property list in ~/Library/LaunchAgents, on Linux an XDG autostart desktop entry, on
// Windows the value "TarnwickAgent" of the user's Run key.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace tarnwick::autostart {

// Writes the login item for the running executable (enabled) or removes it (disabled; a missing
// item is success). Errors are the operating system's, unchanged.
Result<void> SetEnabled(bool enabled);

// The text escaped for XML character data: & < > and " become entities, in one pass.
std::string XmlEsc(std::string_view text);

}  // namespace tarnwick::autostart
