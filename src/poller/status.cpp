/*
 * Turns time points into status text: UTC by calendar arithmetic alone, local time through the
 * platform's conversion and strftime.
 */
#include "poller/status.h"

#include <fmt/format.h>

#include <ctime>

#include "platform/platform.h"

namespace tarnwick::poller {
namespace {

std::string FormatTime(const std::tm& tm, const char* format) {
  char buf[32];
  // strftime returns the length without the terminator, or 0 when the text does not fit, which
  // gives an empty string.
  const std::size_t n = std::strftime(buf, sizeof buf, format, &tm);
  return std::string(buf, n);
}

}  // namespace

std::string FormatUTC(std::optional<std::chrono::system_clock::time_point> when) {
  if (!when) return "";
  // The calendar of UTC needs no time zone, so no system call.
  using namespace std::chrono;
  // floor rounds towards the past, also before 1970: half a second before the epoch gives
  // 1969-12-31T23:59:59Z, where truncation would give 1970-01-01T00:00:00Z.
  const auto secs = floor<seconds>(*when);
  const auto day = floor<days>(secs);
  const year_month_day date(day);
  const hh_mm_ss time(secs - day);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                     time.hours().count(), time.minutes().count(), time.seconds().count());
}

std::string FormatLocalClock(std::chrono::system_clock::time_point when) {
  const std::tm local = platform::LocalTime(std::chrono::system_clock::to_time_t(when));
  return FormatTime(local, "%H:%M:%S");
}

}  // namespace tarnwick::poller
