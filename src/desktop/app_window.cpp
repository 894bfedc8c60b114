#include "desktop/app_window.h"

#include <cstdlib>

#include "files/files.h"
#include "process/process.h"

namespace tarnwick::desktop {
namespace {

constexpr std::string_view kWindowSize = "--window-size=1020,780";

// The first executable `name` in $PATH. Relative entries (and the empty one, meaning ".") are
// skipped so a browser is never picked up from whatever folder the agent was started in.
std::optional<std::string> LookPath(const std::string& name) {
  const char* env = std::getenv("PATH");
  if (env == nullptr) return std::nullopt;
  std::string_view rest = env;
  while (true) {
    const auto colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    if (!dir.empty() && dir.front() == '/') {
      std::string path(dir);
      if (path.back() != '/') path += '/';
      path += name;
      if (files::IsExecutableFile(path)) return path;
    }
    if (colon == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(colon + 1);
  }
}

std::optional<std::string> ExistingFile(const std::string& path) {
  if (!files::Exists(path)) return std::nullopt;
  return path;
}

}  // namespace

std::vector<std::string> BrowserCandidates(platform::System system) {
  if (system == platform::System::Darwin) {
    return {
        "/Applications/Google Chrome.app/Contents/MacOS/Google Chrome",
        "/Applications/Microsoft Edge.app/Contents/MacOS/Microsoft Edge",
        "/Applications/Brave Browser.app/Contents/MacOS/Brave Browser",
    };
  }
  return {"google-chrome", "google-chrome-stable", "microsoft-edge", "brave-browser",
          "chromium",      "chromium-browser"};
}

std::string FallbackOpener(platform::System system) {
  return system == platform::System::Darwin ? "open" : "xdg-open";
}

std::vector<std::string> AppWindowArgs(std::string_view url) {
  return {"--app=" + std::string(url), std::string(kWindowSize)};
}

Launcher SystemLauncher(platform::System system) {
  Launcher l;
  if (system == platform::System::Darwin) {
    l.locate = ExistingFile;
  } else {
    l.locate = LookPath;
  }
  l.start = process::StartDetached;
  return l;
}

void OpenAppWindowWith(platform::System system, std::string_view url, const Launcher& launcher) {
  if (url.empty()) return;
  const auto args = AppWindowArgs(url);
  for (const auto& candidate : BrowserCandidates(system)) {
    const auto program = launcher.locate(candidate);
    if (!program) continue;
    if (launcher.start(*program, args)) return;
  }
  (void)launcher.start(FallbackOpener(system), {std::string(url)});
}

void OpenAppWindow(std::string_view url) {
  const auto system = platform::Current();
  OpenAppWindowWith(system, url, SystemLauncher(system));
}

}  // namespace tarnwick::desktop
