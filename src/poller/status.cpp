#include "poller/status.h"

#include <ctime>

#include "platform/platform.h"

namespace tarnwick::poller {
namespace {

std::string FormatTime(const std::tm& tm, const char* format) {
  char buf[32];
  const std::size_t n = std::strftime(buf, sizeof buf, format, &tm);
  return std::string(buf, n);
}

}  // namespace

std::string FormatUTC(std::optional<std::chrono::system_clock::time_point> when) {
  if (!when) return "";
  const std::time_t t = std::chrono::system_clock::to_time_t(*when);
  std::tm utc{};
  gmtime_r(&t, &utc);
  return FormatTime(utc, "%Y-%m-%dT%H:%M:%SZ");
}

std::string FormatLocalClock(std::chrono::system_clock::time_point when) {
  const std::tm local = platform::LocalTime(std::chrono::system_clock::to_time_t(when));
  return FormatTime(local, "%H:%M:%S");
}

}  // namespace tarnwick::poller
