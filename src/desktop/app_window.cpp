#include "desktop/app_window.h"

#include <cstdlib>

#include "desktop/browser_profile.h"
#include "files/files.h"
#include "process/process.h"

namespace tarnwick::desktop {
namespace {

constexpr std::string_view kWindowSize = "--window-size=1020,780";
constexpr mode_t kProfileMode = 0700;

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

std::vector<std::string> AppWindowArgs(std::string_view url, std::string_view profile_dir) {
  std::vector<std::string> args = {"--app=" + std::string(url), std::string(kWindowSize)};
  if (!profile_dir.empty()) args.push_back("--user-data-dir=" + std::string(profile_dir));
  args.push_back("--class=" + std::string(kWindowClass));
  return args;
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

bool OpenAppWindowWith(platform::System system, std::string_view url, std::string_view profile_dir,
                       const Launcher& launcher) {
  if (url.empty()) return true;
  const auto args = AppWindowArgs(url, profile_dir);
  for (const auto& candidate : BrowserCandidates(system)) {
    const auto program = launcher.locate(candidate);
    if (!program) continue;
    if (launcher.start(*program, args)) return true;
  }
  return launcher.start(FallbackOpener(system), {std::string(url)}).has_value();
}

bool OpenAppWindow(std::string_view url) {
  const auto system = platform::Current();
  // The profile holds the page's session cookie: private to the user. Without one the browser
  // still opens, on its default profile.
  auto profile = BrowserProfileDir(system);
  if (profile && !files::MakeDirs(*profile, kProfileMode)) profile = Fail("no profile folder");
  return OpenAppWindowWith(system, url, profile ? *profile : std::string(), SystemLauncher(system));
}

}  // namespace tarnwick::desktop
