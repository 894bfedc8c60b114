#include "files/files.h"

#include <cerrno>
#include <cstring>

#include "base/text.h"

namespace tarnwick::files {

Error OsError(std::string_view op, const std::string& path, int err) {
  return Error{std::string(op) + " " + path + ": " + text::LowerFirst(std::strerror(err)),
               err == ENOENT ? ErrorKind::NotFound : ErrorKind::Io};
}

std::string DirName(std::string_view path, PathStyle style) {
  const bool windows = style == PathStyle::Windows;
  const auto separator = [windows](char c) { return c == '/' || (windows && c == '\\'); };
  // The root stays whole: "/", or a drive's "C:\\" (and "C:" for a drive's current folder).
  std::size_t root = 0;
  if (windows && path.size() >= 2 && path[1] == ':') {
    root = path.size() >= 3 && separator(path[2]) ? 3 : 2;
  } else if (!path.empty() && separator(path[0])) {
    root = 1;
  }
  std::size_t end = path.size();
  while (end > root && separator(path[end - 1])) --end;
  std::size_t cut = end;
  while (cut > root && !separator(path[cut - 1])) --cut;
  while (cut > root && separator(path[cut - 1])) --cut;
  if (cut == 0) return ".";
  return std::string(path.substr(0, cut));
}

}  // namespace tarnwick::files
