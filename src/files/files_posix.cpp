#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files/files.h"

namespace tarnwick::files {
namespace {

Result<void> WriteAll(int fd, std::string_view data, const std::string& path) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(OsError("write", path, errno));
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// Writes the whole content to `path`, truncating it; `mode` also applies to a file that existed.
// With `durable` the bytes are flushed to the disk before the file is closed.
Result<void> WriteFile(const std::string& path, std::string_view data, mode_t mode, bool durable) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return std::unexpected(OsError("open", path, errno));
  Result<void> result = WriteAll(fd, data, path);
  if (result && ::fchmod(fd, mode) != 0) result = std::unexpected(OsError("chmod", path, errno));
  if (result && durable) result = SyncToDisk(fd, path);
  if (::close(fd) != 0 && result) result = std::unexpected(OsError("close", path, errno));
  return result;
}

// Makes a finished rename survive a power cut. Best effort: the new file is already in place, so
// a failure here changes nothing the caller could act on.
void SyncDir(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

}  // namespace

Result<void> ReplaceFile(const std::string& path, std::string_view data, mode_t mode) {
  const std::string tmp = path + ".tmp";
  if (auto written = WriteFile(tmp, data, mode, true); !written) {
    ::unlink(tmp.c_str());
    return written;
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    auto direct = WriteFile(path, data, mode, true);
    ::unlink(tmp.c_str());
    if (!direct) return direct;
  }
  SyncDir(DirName(path));
  return {};
}

Result<bool> MakePrivate(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return false;
    return std::unexpected(OsError("stat", path, errno));
  }
  if (!S_ISREG(st.st_mode) || (st.st_mode & 077) == 0) return false;
  if (::chmod(path.c_str(), 0600) != 0) return std::unexpected(OsError("chmod", path, errno));
  return true;
}

Result<std::string> ReadFile(const std::string& path, bool& missing) {
  missing = false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    if (err == ENOENT) {
      missing = true;
      return std::string();
    }
    return std::unexpected(OsError("open", path, err));
  }
  std::string content;
  char buf[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return std::unexpected(OsError("read", path, err));
    }
    if (n == 0) break;
    content.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return content;
}

}  // namespace tarnwick::files
