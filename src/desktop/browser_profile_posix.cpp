/*
 * Builds the profile folder's path on macOS and Linux, and decides from the text of the lock link
 * and a probe of the process it names whether a browser still runs there. Neither function creates
 * or changes anything on disk.
 */
#include "desktop/browser_profile.h"

#include <signal.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <filesystem>

namespace tarnwick::desktop {
namespace {

constexpr std::string_view kProfilePath = "/TarnwickAgent/browser-profile";

}  // namespace

Result<std::string> BrowserProfileDir(platform::System system) {
  if (system == platform::System::Linux) {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    // An empty or relative value falls through to the home folder.
    if (xdg != nullptr && *xdg == '/') return std::string(xdg) + std::string(kProfilePath);
  }
  auto home = platform::HomeDir();
  if (!home) return home;
  const std::string_view cache = system == platform::System::Darwin ? "/Library/Caches" : "/.cache";
  return *home + std::string(cache) + std::string(kProfilePath);
}

bool BrowserRunsOnProfile(const std::string& profile_dir) {
  std::error_code ec;
  const std::string target =
      std::filesystem::read_symlink(profile_dir + "/SingletonLock", ec).string();
  if (ec) return false;
  // The last dash, since a host name may hold dashes too: "my-pc-812" splits into "my-pc" and 812.
  const auto dash = target.rfind('-');
  if (dash == std::string::npos || target.substr(0, dash) != platform::HostName()) return false;
  pid_t pid = 0;
  const char* end = target.data() + target.size();
  const auto [ptr, err] = std::from_chars(target.data() + dash + 1, end, pid);
  // kill() takes 0 and negative ids as process groups, so they must not reach it.
  if (err != std::errc() || ptr != end || pid <= 0) return false;
  // EPERM: alive, only not ours to signal.
  return ::kill(pid, 0) == 0 || errno == EPERM;
}

}  // namespace tarnwick::desktop
