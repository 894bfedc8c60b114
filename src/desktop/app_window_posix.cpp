#include "desktop/app_window.h"

#include "files/files.h"
#include "platform/platform.h"
#include "process/process.h"

namespace tarnwick::desktop {
namespace {

// The first executable `name` in $PATH. Relative entries (and the empty one, meaning ".") are
// skipped so a browser is never picked up from whatever folder the agent was started in.
std::optional<std::string> LookPath(const std::string& name) {
  const std::string env = platform::Environment("PATH");
  std::string_view rest = env;
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    if (!dir.empty() && dir.front() == '/') {
      std::string path(dir);
      if (path.back() != '/') path += '/';
      path += name;
      if (files::IsExecutableFile(path)) return path;
    }
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return std::nullopt;
}

}  // namespace

Launcher SystemLauncher() {
  const auto system = platform::Current();
  Launcher l;
  l.environment = platform::Environment;
  l.locate = system == platform::System::Darwin ? ExistingFile : LookPath;
  l.start = process::StartDetached;
  l.open_default = [system](const std::string& url) {
    return process::StartDetached(FallbackOpener(system), {url});
  };
  return l;
}

}  // namespace tarnwick::desktop
