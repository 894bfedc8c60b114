/*
 * Polls a condition against a steady-clock deadline, which wall-clock changes cannot move.
 */
#include "testing/wait.h"

#include <thread>

namespace tarnwick::testing {

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    // One more call catches a condition met since the last check.
    if (std::chrono::steady_clock::now() >= deadline) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace tarnwick::testing
