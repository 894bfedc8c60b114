// The delay before the next poll after consecutive failures: the poll interval at first, then
// doubling, capped at 30 seconds.
#pragma once

#include <chrono>
#include <cstdint>

namespace tarnwick::poller {

inline constexpr std::chrono::seconds kMaxBackoff{30};

// `interval` below 2 counts as 5. The first failure waits the interval uncapped (60 stays 60);
// later failures double it, and the value sticks at 30 once a doubling reaches 30.
std::chrono::seconds ComputeBackoff(std::int64_t interval, std::int64_t failures);

}  // namespace tarnwick::poller
