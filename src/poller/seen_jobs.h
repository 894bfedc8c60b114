// The memory of printed jobs, so a job whose acknowledgement was lost is only confirmed when the
// store delivers it again. Holds the last 500 job keys, oldest out first; thread-safe. A key is
// the token itself, or a fingerprint of a token too long to keep, so the memory stays small
// whatever the store sends.
#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace tarnwick::poller {

class SeenJobs {
 public:
  static constexpr std::size_t kCapacity = 500;
  // Tokens up to this size are kept as they are.
  static constexpr std::size_t kMaxKeptToken = 256;

  explicit SeenJobs(std::size_t capacity = kCapacity) : capacity_(capacity) {}

  // The key a token is remembered by; empty for an empty token.
  static std::string KeyOf(std::string_view token);

  // True when the token was printed; an empty token is never found.
  bool Contains(std::string_view token) const;
  // Remembers a printed token; an empty or known token changes nothing. Past the capacity the
  // oldest token is forgotten. True when the token was new.
  bool Mark(std::string_view token);
  // Remembers keys read back from the journal, oldest first, as Mark would one by one.
  void Restore(std::span<const std::string> keys);
  // The keys remembered, oldest first.
  std::vector<std::string> Keys() const;

 private:
  bool MarkKey(std::string key);  // seen_mu_ held

  const std::size_t capacity_;
  mutable std::mutex seen_mu_;
  std::deque<std::string> seen_order_;  // oldest first
  std::unordered_set<std::string> seen_set_;
};

}  // namespace tarnwick::poller
