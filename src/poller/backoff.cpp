/*
 * Works out the wait after a failed poll by repeated doubling.
 */
#include "poller/backoff.h"

namespace tarnwick::poller {

std::chrono::seconds ComputeBackoff(std::int64_t interval, std::int64_t failures) {
  const std::int64_t base = interval >= 2 ? interval : 5;
  if (failures <= 1) return std::chrono::seconds(base);
  std::int64_t delay = base;
  for (std::int64_t i = 1; i < failures; ++i) {
    delay *= 2;
    // Returning here keeps `delay` from overflowing on huge counts: interval 2 with five failures
    // runs 4, 8, 16, 32 and yields 30.
    if (delay >= kMaxBackoff.count()) return kMaxBackoff;
  }
  return std::chrono::seconds(delay);
}

}  // namespace tarnwick::poller
