// The process-wide logger. Every line is written whole under one mutex, prefixed with the local
// date and time ("2026/12/20 06:22:14 "), to standard error, a file, or both. A file the logger
// opens itself is kept to a size limit, the previous file kept beside it as "<name>.1".
#pragma once

#include <fmt/format.h>
#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace tarnwick::log {

// Where lines go. `file_fd` < 0 means no file. The logger does not close descriptors it is given.
void SetSinks(bool to_stderr, int file_fd);

// The size past which the log file is started anew.
inline constexpr std::uint64_t kFileLimit = std::uint64_t{5} << 20;

// Sends lines to standard error when `to_stderr` and to the file at `path`, opened for appending
// (created with `mode`). A line that would take the file past `limit` bytes goes to a new file:
// the full one is first renamed to "<path>.1", replacing that, so no line is split between them.
// False, with the sinks unchanged, when the file cannot be opened.
bool SetFile(bool to_stderr, const std::string& path, mode_t mode,
             std::uint64_t limit = kFileLimit);
// Adds a sink that receives each finished line (tests use it to capture the log).
void SetHook(std::function<void(std::string_view line)> hook);

// Writes one message as one line; a line feed is added when the message lacks one.
void Line(std::string_view message);

template <class... Args>
void Printf(fmt::format_string<Args...> format, Args&&... args) {
  Line(fmt::format(format, std::forward<Args>(args)...));
}

// The line prefix for a moment, in local time: "YYYY/MM/DD hh:mm:ss ".
std::string Prefix(std::time_t when);

}  // namespace tarnwick::log
