#include "files/files.h"

#include <cerrno>
#include <cstring>

#include "base/text.h"

namespace tarnwick::files {

Error OsError(std::string_view op, const std::string& path, int err) {
  return Error{std::string(op) + " " + path + ": " + text::LowerFirst(std::strerror(err)),
               err == ENOENT ? ErrorKind::NotFound : ErrorKind::Io};
}

std::string DirName(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  std::string_view dir = path.substr(0, slash);
  while (dir.size() > 1 && dir.back() == '/') dir.remove_suffix(1);
  return dir.empty() ? "/" : std::string(dir);
}

}  // namespace tarnwick::files
