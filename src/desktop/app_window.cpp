/*
 * Shows a URL as an app window by trying one browser after another and, when none starts, handing
 * the plain URL to the default opener. OpenAppWindow prepares the profile folder, then passes it
 * with the running system's launcher to OpenAppWindowWith, which locates and starts the candidates
 * in order until one start succeeds. That loop reaches the environment, the files and the
 * processes through the Launcher alone, so it can run against a pretend machine.
 */
#include "desktop/app_window.h"

#include <algorithm>

#include "desktop/browser_profile.h"
#include "files/files.h"

namespace tarnwick::desktop {
namespace {

constexpr std::string_view kWindowSize = "--window-size=1020,780";
constexpr mode_t kProfileMode = 0700;

// Each browser's program inside a programs folder, in the order they are tried.
constexpr std::string_view kWindowsBrowsers[] = {
    "Microsoft\\Edge\\Application\\msedge.exe",
    "Google\\Chrome\\Application\\chrome.exe",
    "BraveSoftware\\Brave-Browser\\Application\\brave.exe",
};
// The user's own programs first: a per-user install is the one its owner keeps up to date.
constexpr std::string_view kWindowsProgramFolders[] = {"LOCALAPPDATA", "ProgramFiles",
                                                       "ProgramFiles(x86)"};

// "C:\..." or "\\server\...": a folder that does not depend on where the agent was started.
bool IsAbsoluteWindowsPath(std::string_view path) {
  // Windows accepts both slashes as separators, so either form counts here.
  const auto separator = [](char c) { return c == '\\' || c == '/'; };
  if (path.size() >= 2 && separator(path[0]) && separator(path[1])) return true;
  // Three characters are needed because "C:" and "C:Program Files" are relative to the current
  // folder of that drive; only a separator in third place makes the path absolute.
  const bool letter = path.size() >= 3 &&
                      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  return letter && path[1] == ':' && separator(path[2]);
}

std::vector<std::string> WindowsBrowserCandidates(
    const std::function<std::string(const std::string&)>& environment) {
  std::vector<std::string> folders;
  for (const std::string_view name : kWindowsProgramFolders) {
    std::string folder = environment(std::string(name));
    // An unset variable reads as empty and is dropped here together with relative values.
    if (!IsAbsoluteWindowsPath(folder)) continue;
    while (folder.back() == '\\' || folder.back() == '/') folder.pop_back();
    // A 32-bit view of the machine names one programs folder twice.
    if (std::ranges::find(folders, folder) == folders.end()) folders.push_back(std::move(folder));
  }
  std::vector<std::string> candidates;
  // The browser is the outer loop, so Edge is tried in every folder before Chrome is tried in any.
  // Trailing separators are already gone: "D:\" was kept as "D:" and gives
  // "D:\Microsoft\Edge\Application\msedge.exe".
  for (const std::string_view browser : kWindowsBrowsers) {
    for (const auto& folder : folders) candidates.push_back(folder + "\\" + std::string(browser));
  }
  return candidates;
}

}  // namespace

std::vector<std::string> BrowserCandidates(
    platform::System system, const std::function<std::string(const std::string&)>& environment) {
  switch (system) {
    case platform::System::Darwin:
      return {
          "/Applications/Google Chrome.app/Contents/MacOS/Google Chrome",
          "/Applications/Microsoft Edge.app/Contents/MacOS/Microsoft Edge",
          "/Applications/Brave Browser.app/Contents/MacOS/Brave Browser",
      };
    case platform::System::Windows:
      return WindowsBrowserCandidates(environment);
    case platform::System::Linux:
      break;
  }
  // Linux leaves the switch and ends here. These are bare names, not paths, so the launcher's
  // locate has to resolve them.
  return {"google-chrome", "google-chrome-stable", "microsoft-edge", "brave-browser",
          "chromium",      "chromium-browser"};
}

std::optional<std::string> ExistingFile(const std::string& path) {
  if (!files::Exists(path)) return std::nullopt;
  return path;
}

std::string FallbackOpener(platform::System system) {
  return system == platform::System::Darwin ? "open" : "xdg-open";
}

std::vector<std::string> AppWindowArgs(platform::System system, std::string_view url,
                                       std::string_view profile_dir) {
  std::vector<std::string> args = {"--app=" + std::string(url), std::string(kWindowSize)};
  if (!profile_dir.empty()) args.push_back("--user-data-dir=" + std::string(profile_dir));
  if (system != platform::System::Windows) args.push_back("--class=" + std::string(kWindowClass));
  return args;
}

bool OpenAppWindowWith(platform::System system, std::string_view url, std::string_view profile_dir,
                       const Launcher& launcher) {
  // An empty URL counts as success, so a caller that reports failures stays quiet.
  if (url.empty()) return true;
  const auto args = AppWindowArgs(system, url, profile_dir);
  for (const auto& candidate : BrowserCandidates(system, launcher.environment)) {
    const auto program = launcher.locate(candidate);
    if (!program) continue;
    // A failed start is not final: the loop moves on to the next candidate, and only a successful
    // start ends it.
    if (launcher.start(*program, args)) return true;
  }
  return launcher.open_default(std::string(url)).has_value();
}

bool OpenAppWindow(std::string_view url) {
  const auto system = platform::Current();
  // The profile holds the page's session cookie: private to the user. Without one the browser
  // still opens, on its default profile.
  auto profile = BrowserProfileDir(system);
  // A folder that could not be made is treated like an unknown one: the profile becomes an error,
  // an empty string is passed below, and AppWindowArgs leaves out --user-data-dir.
  if (profile && !files::MakeDirs(*profile, kProfileMode)) profile = Fail("no profile folder");
  return OpenAppWindowWith(system, url, profile ? *profile : std::string(), SystemLauncher());
}

}  // namespace tarnwick::desktop
