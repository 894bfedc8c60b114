/*
 * Keeps the start, limit and current step of one pass under a mutex, so that the loop can update
 * them while another thread calls Check. Begin and End frame a pass, and Enter and Leave nest
 * inside it by handing back the previous step.
 */
#include "poller/pass_watch.h"

#include <utility>

namespace tarnwick::poller {

std::string_view StepName(PassStep step) {
  switch (step) {
    case PassStep::Poll:
      return "poll";
    case PassStep::Print:
      return "print";
    case PassStep::Journal:
      return "journal";
    case PassStep::Ack:
      return "ack";
  }
  return "poll";
}

std::chrono::seconds PassWatch::LimitFor(std::int64_t poll_interval_sec) {
  constexpr std::int64_t kIntervals = 3;
  constexpr std::chrono::seconds kGrace{30};
  // With a poll interval of 60 seconds the limit is 3 * 60 + 30 = 210 seconds.
  return std::chrono::seconds(kIntervals * poll_interval_sec) + kGrace;
}

void PassWatch::SetClock(Clock clock) {
  std::lock_guard lock(mu_);
  clock_ = std::move(clock);
}

// Reads clock_, so callers hold mu_.
std::chrono::steady_clock::time_point PassWatch::Now() const {
  return clock_ ? clock_() : std::chrono::steady_clock::now();
}

void PassWatch::Begin(std::chrono::seconds limit) {
  std::lock_guard lock(mu_);
  started_ = Now();
  limit_ = limit;
  step_ = PassStep::Poll;
  seen_ = false;
}

bool PassWatch::End() {
  std::lock_guard lock(mu_);
  started_.reset();
  return std::exchange(seen_, false);
}

PassStep PassWatch::Enter(PassStep step) {
  std::lock_guard lock(mu_);
  return std::exchange(step_, step);
}

void PassWatch::Leave(PassStep previous) {
  std::lock_guard lock(mu_);
  step_ = previous;
}

std::optional<PassWatch::Stall> PassWatch::Check() {
  std::lock_guard lock(mu_);
  if (!started_) return std::nullopt;
  const auto running = std::chrono::duration_cast<std::chrono::seconds>(Now() - *started_);
  // Running time is cut to whole seconds, so with a limit of 210 a pass counts as stalled from
  // 211.
  if (running <= limit_) return std::nullopt;
  const bool first = !std::exchange(seen_, true);
  return Stall{step_, running, first};
}

}  // namespace tarnwick::poller
