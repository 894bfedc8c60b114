// The memory of jobs printed by this process, so a job whose acknowledgement was lost is only
// confirmed when the store delivers it again. Holds the last 500 tokens, oldest out first;
// thread-safe.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tarnwick::poller {

class SeenJobs {
 public:
  static constexpr std::size_t kCapacity = 500;

  explicit SeenJobs(std::size_t capacity = kCapacity) : capacity_(capacity) {}

  // True when the token was printed; an empty token is never found.
  bool Contains(std::string_view token) const;
  // Remembers a printed token; an empty or known token changes nothing. Past the capacity the
  // oldest token is forgotten.
  void Mark(std::string_view token);

 private:
  const std::size_t capacity_;
  mutable std::mutex seenMu_;
  std::deque<std::string> seenOrder_;  // oldest first
  std::unordered_map<std::string, std::chrono::system_clock::time_point> seenMap_;
};

}  // namespace tarnwick::poller
