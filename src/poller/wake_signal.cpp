#include "poller/wake_signal.h"

#include "base/stop.h"

namespace tarnwick::poller {

void WakeSignal::Notify() {
  {
    std::lock_guard lock(mu_);
    if (pending_) return;
    pending_ = true;
  }
  cv_.notify_one();
}

WakeSignal::Outcome WakeSignal::WaitFor(StopToken stop, std::chrono::milliseconds delay) {
  std::unique_lock lock(mu_);
  const bool woken = cv_.wait_for(lock, stop, delay, [this] { return pending_; });
  // Stopping wins over a pending request: the loop must end, not poll once more.
  if (stop.stop_requested()) return Outcome::Stopped;
  if (!woken) return Outcome::TimedOut;
  pending_ = false;
  return Outcome::Woken;
}

}  // namespace tarnwick::poller
