#include "files/files.h"

#include <unistd.h>

#include <cerrno>

namespace tarnwick::files {

Result<void> SyncToDisk(int fd, const std::string& path) {
  if (::fdatasync(fd) != 0) return std::unexpected(OsError("sync", path, errno));
  return {};
}

}  // namespace tarnwick::files
