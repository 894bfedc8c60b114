// Waiting in a test for something another process does (a line in a log file, a file written by
// a fake program), checked every 20 ms up to a time limit.
#pragma once

#include <chrono>
#include <functional>

namespace tarnwick::testing {

// The default limit of every wait here: generous for sanitizer builds, never reached when sound.
inline constexpr std::chrono::milliseconds kLimit{30000};

// Checks `done` until it holds or `limit` passes; returns its last value.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = kLimit);

}  // namespace tarnwick::testing
