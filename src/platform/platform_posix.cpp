/*
 * Answers from the environment and the C library what macOS and Linux have in common.
 */
#include "platform/platform.h"

#include <unistd.h>

#include <cstdlib>

namespace tarnwick::platform {

Result<std::string> HomeDir() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return Fail(ErrorKind::NotFound, "$HOME is not defined");
  return std::string(home);
}

// An unset variable and an empty one both give an empty string.
std::string Environment(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value == nullptr ? std::string() : std::string(value);
}

std::tm LocalTime(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  return local;
}

std::string HostName() {
  // The last byte stays zero because gethostname is told of one byte less, so a name it cuts off
  // is still terminated.
  char buf[256] = {};
  if (::gethostname(buf, sizeof buf - 1) != 0) return "";
  return std::string(buf);
}

}  // namespace tarnwick::platform
