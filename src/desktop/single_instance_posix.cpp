#include "desktop/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <string>

#include "files/files.h"

namespace tarnwick::desktop {
namespace {

constexpr std::string_view kLockFile = "agent.lock";
constexpr mode_t kFolderMode = 0755;
constexpr mode_t kFileMode = 0600;

SingleInstance Unprotected() {
  return {[] {}, false};
}

}  // namespace

SingleInstance AcquireSingleInstance(std::string_view folder) {
  if (folder.empty()) return Unprotected();
  const std::string dir(folder);
  if (!files::MakeDirs(dir, kFolderMode)) return Unprotected();

  // Close-on-exec: a browser started later must not inherit the lock and keep it after we end.
  const std::string path = dir + "/" + std::string(kLockFile);
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, kFileMode);
  if (fd < 0) return Unprotected();

  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    const bool held_elsewhere = errno == EWOULDBLOCK;
    ::close(fd);
    if (held_elsewhere) return {[] {}, true};
    return Unprotected();
  }

  auto held = std::make_shared<std::atomic<int>>(fd);
  return {[held] {
            const int f = held->exchange(-1);
            if (f < 0) return;
            ::flock(f, LOCK_UN);
            ::close(f);
          },
          false};
}

}  // namespace tarnwick::desktop
