#include "log/log.h"

#include <ctime>
#include <mutex>
#include <optional>

#include "files/files.h"
#include "platform/platform.h"

namespace tarnwick::log {
namespace {

// A file the logger opened itself and may start anew.
struct OwnedFile {
  std::string path;
  mode_t mode = 0;
  std::uint64_t limit = 0;
  std::uint64_t size = 0;
};

struct Sinks {
  std::mutex mu;
  bool to_stderr = true;
  int file_fd = -1;
  std::optional<OwnedFile> owned;  // set when file_fd is the logger's own
  std::function<void(std::string_view)> hook;
};

Sinks& TheSinks() {
  static Sinks s;
  return s;
}

// A log that cannot be written is dropped, never fatal.
void WriteAll(int fd, std::string_view data) { (void)files::WriteAll(fd, data, "log"); }

int OpenAppend(const std::string& path, mode_t mode) {
  auto fd = files::OpenForAppend(path, mode);
  return fd ? *fd : -1;
}

// Called with the lock held: replaces the sinks' file, closing the old one if it was ours.
void ReplaceFile(Sinks& s, int fd, std::optional<OwnedFile> owned) {
  if (s.owned && s.file_fd >= 0) files::Close(s.file_fd);
  s.file_fd = fd;
  s.owned = std::move(owned);
}

// Called with the lock held, before writing `next` bytes to the logger's own file.
void RotateIfFull(Sinks& s, std::size_t next) {
  OwnedFile& f = *s.owned;
  if (f.size == 0 || f.size + next <= f.limit) return;
  // When the rename or the new file fails, lines keep going to the file that is open, and the
  // next attempt waits for another full limit, so a stuck folder costs no call per line.
  f.size = 0;
  if (!files::Rename(f.path, f.path + ".1")) return;
  const int fd = OpenAppend(f.path, f.mode);
  if (fd < 0) return;
  files::Close(s.file_fd);
  s.file_fd = fd;
}

}  // namespace

void SetSinks(bool to_stderr, int file_fd) {
  std::lock_guard lock(TheSinks().mu);
  TheSinks().to_stderr = to_stderr;
  ReplaceFile(TheSinks(), file_fd, std::nullopt);
}

bool SetFile(bool to_stderr, const std::string& path, mode_t mode, std::uint64_t limit) {
  const int fd = OpenAppend(path, mode);
  if (fd < 0) return false;
  const std::uint64_t size = files::SizeOf(fd);
  std::lock_guard lock(TheSinks().mu);
  TheSinks().to_stderr = to_stderr;
  ReplaceFile(TheSinks(), fd, OwnedFile{path, mode, limit, size});
  return true;
}

void SetHook(std::function<void(std::string_view line)> hook) {
  std::lock_guard lock(TheSinks().mu);
  TheSinks().hook = std::move(hook);
}

std::string Prefix(std::time_t when) {
  const std::tm local = platform::LocalTime(when);
  char buf[32];
  const std::size_t n = std::strftime(buf, sizeof buf, "%Y/%m/%d %H:%M:%S ", &local);
  return std::string(buf, n);
}

void Line(std::string_view message) {
  std::string line = Prefix(std::time(nullptr));
  line += message;
  if (line.back() != '\n') line += '\n';
  Sinks& s = TheSinks();
  std::lock_guard lock(s.mu);
  if (s.to_stderr) WriteAll(files::kStandardError, line);
  if (s.file_fd >= 0) {
    if (s.owned) {
      RotateIfFull(s, line.size());
      s.owned->size += line.size();
    }
    WriteAll(s.file_fd, line);
  }
  if (s.hook) s.hook(line);
}

}  // namespace tarnwick::log
