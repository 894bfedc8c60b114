/*
 * Passes one candidate at a time from a waiting caller to the poll loop and carries a verdict
 * back, using a phase guarded by one mutex. Try moves Idle to Waiting and sleeps, Take moves
 * Waiting to Trying, and a verdict moves Trying to Settled, which wakes Try to collect it and go
 * back to Idle. A caller that gives up during Trying leaves the phase Abandoned, and the loop's
 * StillWanted or verdict then returns it to Idle.
 */
#include "poller/pairing_trial.h"

#include <string_view>
#include <utility>

namespace tarnwick::poller {
namespace {

constexpr std::string_view kNotPolling = "pairing code not tried: the agent is not polling";
constexpr std::string_view kStopping = "pairing code not tried: the agent is stopping";
constexpr std::string_view kNotInTime =
    "pairing code not tried: the agent did not get to it in time";

Result<config::Config> NotTried(ErrorKind kind, std::string_view message, Coded* why) {
  if (why) *why = {std::string(code::kPairingNotTried)};
  return Fail(kind, std::string(message));
}

}  // namespace

Result<config::Config> PairingTrial::Try(PairingCandidate candidate, StopToken stop,
                                         Clock::time_point deadline,
                                         const std::function<void()>& wake, Coded* why) {
  std::unique_lock lock(mu_);
  // A closed trial ends this wait too, so a caller queued behind another is refused at once
  // instead of sleeping until its deadline.
  if (!cv_.wait_until(lock, stop, deadline, [this] { return !open_ || phase_ == Phase::Idle; }))
    return NotTried(ErrorKind::Timeout, kNotInTime, why);
  if (!open_) return NotTried(ErrorKind::Other, kNotPolling, why);
  candidate_ = std::move(candidate);
  phase_ = Phase::Waiting;
  // wake runs without mu_, so the loop it rouses can enter Take straight away.
  lock.unlock();
  wake();
  lock.lock();
  if (!cv_.wait_until(lock, stop, deadline, [this] { return phase_ == Phase::Settled; })) {
    // A candidate not taken yet is withdrawn; one being tried is dropped once its poll ends.
    phase_ = phase_ == Phase::Trying ? Phase::Abandoned : Phase::Idle;
    cv_.notify_all();
    return NotTried(ErrorKind::Timeout, kNotInTime, why);
  }
  phase_ = Phase::Idle;
  Result<config::Config> verdict = std::move(verdict_);
  if (why) *why = std::move(why_);
  cv_.notify_all();  // the next trial's turn
  return verdict;
}

void PairingTrial::Open() {
  std::lock_guard lock(mu_);
  open_ = true;
}

void PairingTrial::Close() {
  std::lock_guard lock(mu_);
  open_ = false;
  // SettleLocked delivers a verdict only in Trying, so a candidate still waiting is moved there to
  // get the stopping one.
  if (phase_ == Phase::Waiting) phase_ = Phase::Trying;  // never to be taken now
  Coded why;
  auto verdict = NotTried(ErrorKind::Other, kStopping, &why);
  SettleLocked(std::move(verdict), std::move(why));
}

std::optional<PairingCandidate> PairingTrial::Take() {
  std::lock_guard lock(mu_);
  if (phase_ != Phase::Waiting) return std::nullopt;
  phase_ = Phase::Trying;
  return candidate_;
}

bool PairingTrial::StillWanted() {
  std::lock_guard lock(mu_);
  if (phase_ != Phase::Abandoned) return phase_ == Phase::Trying;
  phase_ = Phase::Idle;
  cv_.notify_all();
  return false;
}

void PairingTrial::Settle(Result<config::Config> verdict, Coded why) {
  std::lock_guard lock(mu_);
  SettleLocked(std::move(verdict), std::move(why));
}

void PairingTrial::Drop() {
  Coded why;
  auto verdict = NotTried(ErrorKind::Other, kStopping, &why);
  Settle(std::move(verdict), std::move(why));
}

void PairingTrial::SettleLocked(Result<config::Config> verdict, Coded why) {
  // In Idle, Waiting or Settled the new verdict is discarded, so one that Try has not collected
  // yet is not overwritten.
  if (phase_ == Phase::Trying) {
    phase_ = Phase::Settled;
    verdict_ = std::move(verdict);
    why_ = std::move(why);
  } else if (phase_ == Phase::Abandoned) {
    phase_ = Phase::Idle;
  }
  cv_.notify_all();
}

}  // namespace tarnwick::poller
