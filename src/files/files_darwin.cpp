#include "files/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace tarnwick::files {

// fsync only hands the data to the drive, which may keep it in its cache; F_FULLFSYNC asks the
// drive to write it out. Some file systems (network shares, FAT) refuse it: fsync is what's left.
Result<void> SyncToDisk(int fd, const std::string& path) {
  if (::fcntl(fd, F_FULLFSYNC) == 0) return {};
  if (::fsync(fd) != 0) return std::unexpected(OsError("sync", path, errno));
  return {};
}

}  // namespace tarnwick::files
