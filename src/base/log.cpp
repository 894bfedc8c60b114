#include "base/log.h"

#include <unistd.h>

#include <ctime>
#include <mutex>

namespace tarnwick::log {
namespace {

struct Sinks {
  std::mutex mu;
  bool to_stderr = true;
  int file_fd = -1;
  std::function<void(std::string_view)> hook;
};

Sinks& sinks() {
  static Sinks s;
  return s;
}

void writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // a log that cannot be written is dropped, never fatal
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

void SetSinks(bool to_stderr, int file_fd) {
  std::lock_guard lock(sinks().mu);
  sinks().to_stderr = to_stderr;
  sinks().file_fd = file_fd;
}

void SetHook(std::function<void(std::string_view line)> hook) {
  std::lock_guard lock(sinks().mu);
  sinks().hook = std::move(hook);
}

std::string Prefix(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char buf[32];
  const std::size_t n = std::strftime(buf, sizeof buf, "%Y/%m/%d %H:%M:%S ", &local);
  return std::string(buf, n);
}

void Line(std::string_view message) {
  std::string line = Prefix(std::time(nullptr));
  line += message;
  if (line.back() != '\n') line += '\n';
  Sinks& s = sinks();
  std::lock_guard lock(s.mu);
  if (s.to_stderr) writeAll(STDERR_FILENO, line);
  if (s.file_fd >= 0) writeAll(s.file_fd, line);
  if (s.hook) s.hook(line);
}

}  // namespace tarnwick::log
