#include "files/files.h"

#include <sys/stat.h>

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

Result<void> MakeDirs(const std::string& dir, mode_t mode, FolderMode folder_mode) {
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return std::unexpected(OsError("mkdir", dir, ENOTDIR));
  }
  const std::string parent = DirName(dir);
  if (parent != dir && parent != "." && parent != "/") {
    if (auto made = MakeDirs(parent, mode, folder_mode); !made) return made;
  }
  if (::mkdir(dir.c_str(), mode) != 0) {
    const int err = errno;
    // Someone else may have created it meanwhile.
    if (err == EEXIST && ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
    return std::unexpected(OsError("mkdir", dir, err));
  }
  if (folder_mode == FolderMode::Exact) (void)::chmod(dir.c_str(), mode);
  return {};
}

}  // namespace tarnwick::files
