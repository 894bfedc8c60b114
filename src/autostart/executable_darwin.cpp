#include <mach-o/dyld.h>

#include <cstdint>
#include <filesystem>
#include <system_error>
#include <vector>

#include "autostart/login_item.h"

namespace tarnwick::autostart {

Result<std::string> ExecutablePath() {
  std::uint32_t size = 0;
  ::_NSGetExecutablePath(nullptr, &size);
  std::vector<char> buf(size + 1, '\0');
  if (::_NSGetExecutablePath(buf.data(), &size) != 0) {
    return Fail(ErrorKind::NotFound, "executable path is not available");
  }
  std::string path(buf.data());
  if (path.empty() || path[0] != '/') {
    std::error_code ec;
    auto abs = std::filesystem::absolute(path, ec);
    if (ec) return Fail(ErrorKind::Io, "executable path " + path + ": " + ec.message());
    path = abs.lexically_normal().string();
  }
  // Inside a bundle the links are resolved up to the bundle only, so the login item opens the
  // app's own program even when that is a link to a file elsewhere.
  if (auto bundle = AppBundleOf(path))
    return ResolvedPath(*bundle) + "/" + std::string(kBundleProgram);
  return ResolvedPath(path);
}

}  // namespace tarnwick::autostart
