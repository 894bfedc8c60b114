// The web UI shown as an app window: an installed Chromium-family browser in app mode, else the
// system's opener with the plain URL. The agent never waits for the browser.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "platform/platform.h"

namespace tarnwick::desktop {

// Opens `url` ("http://" + listening address); an empty URL does nothing. Failures are silent.
void OpenAppWindow(std::string_view url);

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
// Exactly the two browser arguments: --app=<url> and the window size.
std::vector<std::string> AppWindowArgs(std::string_view url);
// The real lookup (file exists / PATH search) and detached start for a system.
Launcher SystemLauncher(platform::System system);

// OpenAppWindow with the system and launcher given.
void OpenAppWindowWith(platform::System system, std::string_view url, const Launcher& launcher);

}  // namespace tarnwick::desktop
