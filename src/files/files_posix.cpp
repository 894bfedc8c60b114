#include "files/files.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace tarnwick::files {
namespace {

// Writes the whole content to `path`, truncating it; with OpenMode::Exact `mode` also applies to
// a file that existed. With `durable` the bytes are flushed to the disk before the file is closed.
Result<void> Write(const std::string& path, std::string_view data, mode_t mode, bool durable,
                   OpenMode open_mode = OpenMode::Exact) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return std::unexpected(OsError("open", path, errno));
  Result<void> result = WriteAll(fd, data, path);
  if (result && open_mode == OpenMode::Exact && ::fchmod(fd, mode) != 0)
    result = std::unexpected(OsError("chmod", path, errno));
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

PathStyle NativePathStyle() { return PathStyle::Posix; }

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

Result<void> WriteFile(const std::string& path, std::string_view data, mode_t mode,
                       OpenMode open_mode) {
  return Write(path, data, mode, false, open_mode);
}

Result<void> RemoveFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT)
    return std::unexpected(OsError("remove", path, errno));
  return {};
}

namespace {

std::string_view KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "no regular file";
}

std::unexpected<Error> NotRegular(const std::string& path, std::string_view what) {
  return Fail(ErrorKind::Invalid, fmt::format("{} is {}, not a regular file", path, what));
}

}  // namespace

Result<int> OpenForAppend(const std::string& path, mode_t mode, OpenMode open_mode, FileKind kind) {
  int flags = O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC;
  // The open does not wait, so a FIFO put in the file's place is refused instead of blocking.
  if (kind == FileKind::RegularOnly) flags |= O_NOFOLLOW | O_NONBLOCK;
  const int fd = ::open(path.c_str(), flags, mode);
  if (fd < 0) {
    const int err = errno;
    if (kind == FileKind::RegularOnly && err == ELOOP) return NotRegular(path, "a symbolic link");
    if (kind == FileKind::RegularOnly && err == EISDIR) return NotRegular(path, "a folder");
    return std::unexpected(OsError("open", path, err));
  }
  if (kind == FileKind::RegularOnly) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      const int err = errno;
      ::close(fd);
      return std::unexpected(OsError("stat", path, err));
    }
    // O_NONBLOCK may stay: reads and writes of a regular file never wait on it.
    if (!S_ISREG(st.st_mode)) {
      ::close(fd);
      return NotRegular(path, KindOf(st.st_mode));
    }
  }
  if (open_mode == OpenMode::Exact) (void)::fchmod(fd, mode);
  return fd;
}

void Close(int fd) { ::close(fd); }

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

Result<mode_t> ModeOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::unexpected(OsError("stat", path, errno));
  return st.st_mode & 07777;
}

bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

Result<std::string> ReadTail(int fd, const std::string& path, std::size_t limit, bool& cut) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::unexpected(OsError("stat", path, errno));
  const auto size = static_cast<std::size_t>(st.st_size);
  const std::size_t want = std::min(size, limit);
  cut = want < size;
  std::string data(want, '\0');
  std::size_t got = 0;
  while (got < want) {
    const ssize_t n =
        ::pread(fd, data.data() + got, want - got, static_cast<off_t>(size - want + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(OsError("read", path, errno));
    if (n == 0) break;  // shrunk meanwhile
    got += static_cast<std::size_t>(n);
  }
  data.resize(got);
  return data;
}

std::uint64_t SizeOf(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

Result<void> Rename(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0)
    return std::unexpected(OsError("rename", from, errno));
  return {};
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

Result<void> ReplaceFile(const std::string& path, std::string_view data, mode_t mode) {
  const std::string tmp = path + ".tmp";
  if (auto written = Write(tmp, data, mode, true); !written) {
    ::unlink(tmp.c_str());
    return written;
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    auto direct = Write(path, data, mode, true);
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
  const bool folder = S_ISDIR(st.st_mode);
  if ((!folder && !S_ISREG(st.st_mode)) || (st.st_mode & 077) == 0) return false;
  if (::chmod(path.c_str(), folder ? 0700 : 0600) != 0)
    return std::unexpected(OsError("chmod", path, errno));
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
