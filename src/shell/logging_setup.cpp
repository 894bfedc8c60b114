#include "shell/logging_setup.h"

#include "files/files.h"
#include "log/log.h"

namespace tarnwick::shell {

std::string LogPath(std::string_view config_path) {
  constexpr std::string_view kLogName = "agent.log";
  const std::string dir = files::DirName(config_path);
  if (dir == ".") return std::string(kLogName);
  return dir + (dir.ends_with('/') ? "" : "/") + std::string(kLogName);
}

void SetupLogging(std::string_view config_path, bool headless) {
  constexpr mode_t kDirMode = 0700;  // the settings folder
  constexpr mode_t kFileMode = 0600;
  const std::string path = LogPath(config_path);
  // A folder that cannot be made shows up as the open failing below.
  (void)files::MakeDirs(files::DirName(path), kDirMode);
  (void)log::SetFile(headless, path, kFileMode);
}

}  // namespace tarnwick::shell
