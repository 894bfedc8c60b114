// The process-wide logger. Every line is written whole under one mutex, prefixed with the local
// date and time ("2026/12/20 06:22:14 "), to standard error, a file, or both.
#pragma once

#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace tarnwick::log {

// Where lines go. `file_fd` < 0 means no file. The logger does not close descriptors it is given.
void SetSinks(bool to_stderr, int file_fd);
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
