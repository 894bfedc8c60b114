/*
 * Finds the running program by reading the /proc/self/exe link and passes the target through
 * ResolvedPath; a failed read is an Io error.
 */
#include <filesystem>
#include <system_error>

#include "autostart/login_item.h"

namespace tarnwick::autostart {

Result<std::string> ExecutablePath() {
  std::error_code ec;
  const auto target = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return Fail(ErrorKind::Io, "readlink /proc/self/exe: " + ec.message());
  return ResolvedPath(target.string());
}

}  // namespace tarnwick::autostart
