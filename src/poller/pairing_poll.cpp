// A pairing code on trial: the loop polls the store with its URL and token in place of the stored
// ones, and only the store's acceptance saves them; the jobs of that poll are processed as any.
#include <fmt/format.h>

#include "base/stop.h"
#include "base/text.h"
#include "log/log.h"
#include "poller/poller.h"

namespace tarnwick::poller {

Result<config::Config> Poller::TryPairing(PairingCandidate candidate, StopToken stop, Coded* why,
                                          std::chrono::milliseconds wait) {
  return pairing_.Try(
      std::move(candidate), stop, PairingTrial::Clock::now() + wait, [this] { Wake(); }, why);
}

std::chrono::seconds Poller::PollWithCandidate(StopToken stop, config::Config settings,
                                               const PairingCandidate& candidate) {
  settings.store_url = candidate.url;
  settings.auth_token = candidate.token;
  const std::string host = text::Shown(StoreHost(candidate.url));
  std::string moved_store_url;
  Coded failure;
  auto reply = FetchJobs(stop, settings, &moved_store_url, &failure);
  // Whatever becomes of the trial, the stored pairing polls again at once.
  constexpr std::chrono::seconds kAtOnce = std::chrono::seconds::zero();
  if (!reply && stop.stop_requested()) {
    pairing_.Drop();
    return kAtOnce;
  }
  if (!reply) {
    log::Printf("[POLLER] the pairing code for {} was not accepted: {}", host,
                reply.error().message);
    pairing_.Settle(
        Wrap("pairing not saved: ", reply.error()),
        {std::string(code::kPairingFailed), With(failure.params, "reason", failure.code)});
    return kAtOnce;
  }
  // A store that moved to https for good is paired at its new address.
  if (!moved_store_url.empty()) settings.store_url = moved_store_url;
  // Nobody waits for the verdict any more: nothing changes, and the jobs stay with the store.
  if (!pairing_.StillWanted()) return kAtOnce;
  auto stored = save_pairing_ ? save_pairing_({settings.store_url, settings.auth_token})
                              : Fail("these settings cannot be changed");
  if (!stored) {
    pairing_.Settle(std::unexpected(stored.error()), {std::string(code::kSettingsNotSaved)});
    return kAtOnce;
  }
  log::Printf("[POLLER] paired with the store at {}", host);
  RecordHeartbeat(reply->printer_name, stored->poll_interval_sec);
  pairing_.Settle(*stored);
  return HandleReply(stop, *stored, *reply);
}

}  // namespace tarnwick::poller
