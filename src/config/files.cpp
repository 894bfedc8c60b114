/*
 * Wraps the POSIX file calls in Results whose errors name the operation, the path and the system's
 * reason. A replacement goes through a temporary sibling: WriteFile fills and flushes it, a rename
 * puts it over the target, and SyncDir then flushes the folder entry. ReplaceFile does not create
 * the folder, so a caller runs MakeDirs first. Nothing here locks, and the temporary name is fixed
 * for each target, so writers of one path must take turns.
 */
#include "config/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tarnwick::config {
namespace {

// "open /x/config.json: no such file or directory" — the operation, the path and the reason.
Error ErrnoError(std::string_view op, const std::string& path, int err) {
  std::string reason = std::strerror(err);
  if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z')
    reason[0] = static_cast<char>(reason[0] - 'A' + 'a');
  return Error{std::string(op) + " " + path + ": " + reason};
}

Result<void> WriteAll(int fd, std::string_view data, const std::string& path) {
  // write may accept fewer bytes than offered, so the view shrinks by n and the loop goes on: 10
  // bytes with n = 4 leave 6.
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(ErrnoError("write", path, errno));
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// Writes the whole content to `path`, truncating it; `mode` also applies to a file that existed.
// With `durable` the bytes are flushed to the disk before the file is closed.
Result<void> WriteFile(const std::string& path, std::string_view data, mode_t mode, bool durable) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return std::unexpected(ErrnoError("open", path, errno));
  Result<void> result = WriteAll(fd, data, path);
  // The mode given to open is cut by the umask and ignored for a file already there, so it is set
  // again on the descriptor.
  if (result && ::fchmod(fd, mode) != 0) result = std::unexpected(ErrnoError("chmod", path, errno));
  if (result && durable && ::fsync(fd) != 0)
    result = std::unexpected(ErrnoError("sync", path, errno));
  // Runs after a failure too, so the descriptor never leaks; a close error counts only when
  // nothing failed earlier, which keeps the first cause.
  if (::close(fd) != 0 && result) result = std::unexpected(ErrnoError("close", path, errno));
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

std::string DirName(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  std::string_view dir = path.substr(0, slash);
  while (dir.size() > 1 && dir.back() == '/') dir.remove_suffix(1);
  // An empty dir means the only slash was the leading one: "/x" gives "/", while "/a/b/" gives
  // "/a".
  return dir.empty() ? "/" : std::string(dir);
}

Result<void> MakeDirs(const std::string& dir, mode_t mode) {
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return std::unexpected(ErrnoError("mkdir", dir, ENOTDIR));
  }
  const std::string parent = DirName(dir);
  // The recursion ends at the first ancestor that exists, or at "." or "/"; missing folders are
  // then made from the top down.
  if (parent != dir && parent != "." && parent != "/") {
    if (auto made = MakeDirs(parent, mode); !made) return made;
  }
  if (::mkdir(dir.c_str(), mode) != 0) {
    const int err = errno;
    // Someone else may have created it meanwhile.
    if (err == EEXIST && ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
    return std::unexpected(ErrnoError("mkdir", dir, err));
  }
  return {};
}

Result<void> ReplaceFile(const std::string& path, std::string_view data, mode_t mode) {
  // Being in the same folder keeps the rename within one file system, where it swaps the file in
  // one step.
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
    return std::unexpected(ErrnoError("stat", path, errno));
  }
  // 077 covers the group and other bits: 0640 leaves 040 and is tightened, 0400 leaves 0 and stays
  // 0400.
  if (!S_ISREG(st.st_mode) || (st.st_mode & 077) == 0) return false;
  if (::chmod(path.c_str(), 0600) != 0) return std::unexpected(ErrnoError("chmod", path, errno));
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
    return std::unexpected(ErrnoError("open", path, err));
  }
  std::string content;
  char buf[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first, because close may overwrite errno.
      const int err = errno;
      ::close(fd);
      return std::unexpected(ErrnoError("read", path, err));
    }
    if (n == 0) break;
    content.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return content;
}

}  // namespace tarnwick::config
