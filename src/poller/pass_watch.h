// The poll loop's watchdog: which step the current pass is in and whether the pass has run past
// its time limit, so a pass that hangs (a printer that never answers, a disk that blocks) shows
// in the status instead of going silent. Nothing is interrupted; the status only tells.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>

namespace tarnwick::poller {

enum class PassStep { Poll, Print, Journal, Ack };

// "poll", "print", "journal" or "ack": the status's `stalled_in`.
std::string_view StepName(PassStep step);

class PassWatch {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // A pass may take three poll intervals and half a minute before it counts as stalled: long
  // enough for a slow store, the 20-second lp limit and a 15-second acknowledgement.
  static std::chrono::seconds LimitFor(std::int64_t poll_interval_sec);

  struct Stall {
    PassStep step;
    std::chrono::seconds running;  // since the pass began
    bool first_seen;               // true for the first Check that finds this pass stalled
  };

  // The steady clock unless a test gives its own; set before any pass begins.
  void SetClock(Clock clock);

  // A pass begins in the Poll step and counts as stalled once `limit` has passed without End.
  void Begin(std::chrono::seconds limit);
  // The pass is over; true when a Check had found it stalled.
  bool End();
  // Enters `step`; returns the step to give back to Leave.
  PassStep Enter(PassStep step);
  void Leave(PassStep previous);

  // The stall of the pass in progress, or nothing when none has overrun its limit.
  std::optional<Stall> Check();

 private:
  std::chrono::steady_clock::time_point Now() const;

  std::mutex mu_;  // a leaf: nothing is called while it is held
  Clock clock_;
  std::optional<std::chrono::steady_clock::time_point> started_;  // set while a pass runs
  std::chrono::seconds limit_{0};
  PassStep step_ = PassStep::Poll;
  bool seen_ = false;
};

// Marks a step of the pass for as long as it lives.
class StepScope {
 public:
  StepScope(PassWatch& watch, PassStep step) : watch_(watch), previous_(watch.Enter(step)) {}
  ~StepScope() { watch_.Leave(previous_); }
  StepScope(const StepScope&) = delete;
  StepScope& operator=(const StepScope&) = delete;

 private:
  PassWatch& watch_;
  PassStep previous_;
};

}  // namespace tarnwick::poller
