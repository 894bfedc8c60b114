#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "desktop/whole_file_lock.h"

namespace tarnwick::desktop {
namespace {

constexpr mode_t kFileMode = 0600;

}  // namespace

std::expected<std::function<void()>, LockRefused> LockWholeFile(const std::string& path) {
  // Close-on-exec: a browser started later must not inherit the lock and keep it after we end.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, kFileMode);
  if (fd < 0) return std::unexpected(LockRefused::Failed);

  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    const bool held_elsewhere = errno == EWOULDBLOCK;
    ::close(fd);
    return std::unexpected(held_elsewhere ? LockRefused::HeldElsewhere : LockRefused::Failed);
  }
  return [fd] {
    ::flock(fd, LOCK_UN);
    ::close(fd);
  };
}

}  // namespace tarnwick::desktop
