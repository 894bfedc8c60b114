// The web UI shown as an app window: an installed Chromium-family browser in app mode on the
// agent's own profile, else the system's opener with the plain URL. The agent never waits for
// the browser.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "platform/platform.h"

namespace tarnwick::desktop {

// The window class the browser gives the window, the launcher's StartupWMClass, so docks show
// the agent's name and icon for it.
inline constexpr std::string_view kWindowClass = "app.brellum.tarnwick-agent";

// Opens `url` ("http://" + listening address) on the agent's own browser profile (made when
// missing); an empty URL does nothing. False when neither a browser nor the opener could be
// started.
bool OpenAppWindow(std::string_view url);

// How candidates are found and started, so tests replace the file system and the starts.
struct Launcher {
  // The program to run for a candidate, or none when it is not installed.
  std::function<std::optional<std::string>(const std::string& candidate)> locate;
  std::function<Result<void>(const std::string& program, const std::vector<std::string>& args)>
      start;
};

// The browsers to try, in order: fixed application paths on macOS, program names looked up on
// PATH on Linux.
std::vector<std::string> BrowserCandidates(platform::System system);
// The last resort, given the URL as its only argument: `open` or `xdg-open`.
std::string FallbackOpener(platform::System system);
// --app=<url>, the window size, the profile (--user-data-dir, left out when none is known) and
// the window class.
std::vector<std::string> AppWindowArgs(std::string_view url, std::string_view profile_dir);
// The real lookup (file exists / PATH search) and detached start for a system.
Launcher SystemLauncher(platform::System system);

// OpenAppWindow with the system, profile and launcher given.
bool OpenAppWindowWith(platform::System system, std::string_view url, std::string_view profile_dir,
                       const Launcher& launcher);

}  // namespace tarnwick::desktop
