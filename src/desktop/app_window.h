// The web UI shown as an app window: an installed Chromium-family browser in app mode on the
// agent's own profile, else the user's default browser with the plain URL. The agent never waits
// for the browser.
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

// How candidates are found and started, so tests replace the machine: its environment, its
// files and its starts.
struct Launcher {
  // An environment variable's value, empty when it is not set.
  std::function<std::string(const std::string& name)> environment;
  // The program to run for a candidate, or none when it is not installed.
  std::function<std::optional<std::string>(const std::string& candidate)> locate;
  std::function<Result<void>(const std::string& program, const std::vector<std::string>& args)>
      start;
  // The last resort: the URL in the user's default browser.
  std::function<Result<void>(const std::string& url)> open_default;
};

// The browsers to try, in order: fixed application paths on macOS, program names looked up on
// PATH on Linux; on Windows Edge, Chrome and Brave, each first in the user's own programs
// (%LOCALAPPDATA%), then in the machine's (%ProgramFiles%, %ProgramFiles(x86)%), read through
// `environment`.
std::vector<std::string> BrowserCandidates(
    platform::System system, const std::function<std::string(const std::string&)>& environment);
// The opener that shows the URL in the default browser on macOS and Linux: `open` or `xdg-open`.
std::string FallbackOpener(platform::System system);
// --app=<url>, the window size, the profile (--user-data-dir, left out when none is known) and,
// where windows carry a class (not on Windows), the window class.
std::vector<std::string> AppWindowArgs(platform::System system, std::string_view url,
                                       std::string_view profile_dir);
// The lookup of a candidate that is a path: the path itself when the file exists.
std::optional<std::string> ExistingFile(const std::string& path);
// The running system's lookup (file exists / PATH search), detached start and default browser
// (app_window_<system>.cpp).
Launcher SystemLauncher();

// OpenAppWindow with the system, profile and launcher given.
bool OpenAppWindowWith(platform::System system, std::string_view url, std::string_view profile_dir,
                       const Launcher& launcher);

}  // namespace tarnwick::desktop
