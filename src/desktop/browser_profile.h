// The app window's own browser profile: a folder of the user's cache that only the agent's window
// uses, so the window never mixes with the user's own browser (its tabs, sign-ins, extensions)
// and a browser still running on it means the agent's window is still open.
#pragma once

#include <string>

#include "base/error.h"
#include "platform/platform.h"

namespace tarnwick::desktop {

// ~/Library/Caches/TarnwickAgent/browser-profile on macOS; $XDG_CACHE_HOME (else ~/.cache)
// /TarnwickAgent/browser-profile on Linux.
Result<std::string> BrowserProfileDir(platform::System system);

// True while a browser on this computer holds `profile_dir` open, as Chromium-family browsers
// note in the profile's "SingletonLock" link ("<host>-<pid>"). A link left by a browser that
// ended, or written on another computer, does not count.
bool BrowserRunsOnProfile(const std::string& profile_dir);

}  // namespace tarnwick::desktop
