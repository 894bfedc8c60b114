#include "poller/seen_jobs.h"

namespace tarnwick::poller {

bool SeenJobs::Contains(std::string_view token) const {
  if (token.empty()) return false;
  std::lock_guard lock(seenMu_);
  return seenMap_.contains(std::string(token));
}

void SeenJobs::Mark(std::string_view token) {
  if (token.empty()) return;
  std::lock_guard lock(seenMu_);
  const auto [it, inserted] =
      seenMap_.emplace(std::string(token), std::chrono::system_clock::now());
  if (!inserted) return;
  seenOrder_.push_back(it->first);
  if (seenOrder_.size() > capacity_) {
    seenMap_.erase(seenOrder_.front());
    seenOrder_.pop_front();
  }
}

}  // namespace tarnwick::poller
