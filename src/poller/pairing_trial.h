// A pairing code's store URL and token on trial: the web UI hands them to the poll loop, which
// polls the store with them and keeps them only when the store accepts, while the web UI waits
// for the verdict. One trial at a time; a later one waits its turn.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "base/condition_variable.h"
#include "base/error.h"
#include "base/stop.h"
#include "config/config.h"
#include "poller/message_codes.h"

namespace tarnwick::poller {

struct PairingCandidate {
  std::string url;
  std::string token;
};

class PairingTrial {
 public:
  using Clock = std::chrono::steady_clock;

  // The web UI's side: hands `candidate` to the loop (`wake` gets it polling) and waits for the
  // settings stored with it, until `deadline` or `stop` at most. A trial given up, or one with no
  // loop to try it, changes nothing; `why` says what a failure is about.
  Result<config::Config> Try(PairingCandidate candidate, StopToken stop, Clock::time_point deadline,
                             const std::function<void()>& wake, Coded* why);

  // The loop's side. Trials are taken only between Open and Close; Close refuses those waiting.
  void Open();
  void Close();
  // The candidate waiting for its poll, if any; it must then get a verdict or be dropped.
  std::optional<PairingCandidate> Take();
  // Asked once the store has accepted the candidate taken: false when nobody waits for it any
  // more, and then the trial is over and nothing may be saved.
  bool StillWanted();
  // The verdict on the candidate taken: the settings stored with it, or why not.
  void Settle(Result<config::Config> verdict, Coded why = {});
  // The candidate taken goes untried: the loop is stopping.
  void Drop();

 private:
  enum class Phase { Idle, Waiting, Trying, Abandoned, Settled };

  void SettleLocked(Result<config::Config> verdict, Coded why);

  std::mutex mu_;
  ConditionVariable cv_;
  bool open_ = false;
  Phase phase_ = Phase::Idle;
  PairingCandidate candidate_;
  Result<config::Config> verdict_;
  Coded why_;
};

}  // namespace tarnwick::poller
