/*
 * Contains and Mark turn a token into its key before they take the lock, so a long token is hashed
 * without holding up other threads. The set answers lookups while the deque keeps the age order;
 * both hold the same keys and change together under seen_mu_. Mark and Restore insert through
 * MarkKey, which drops the oldest key past the capacity.
 */
#include "poller/seen_jobs.h"

#include <fmt/format.h>
#include <zlib.h>

#include <cstdint>

namespace tarnwick::poller {
namespace {

std::uint64_t Fnv1a64(std::string_view s) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (const char c : s) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ull;
  }
  return h;
}

}  // namespace

// Two unrelated hashes and the length: tokens this long are rare, and only the store that sent
// them could make two collide.
std::string SeenJobs::KeyOf(std::string_view token) {
  if (token.size() <= kMaxKeptToken) return std::string(token);
  const auto crc =
      ::crc32(0L, reinterpret_cast<const Bytef*>(token.data()), static_cast<uInt>(token.size()));
  // A token of 1048576 bytes becomes 36 characters: 4 of prefix, 16 and 8 hex digits, a colon and
  // 7 digits of length.
  return fmt::format("#fp:{:016x}{:08x}:{}", Fnv1a64(token), crc, token.size());
}

bool SeenJobs::Contains(std::string_view token) const {
  if (token.empty()) return false;
  const std::string key = KeyOf(token);
  std::lock_guard lock(seen_mu_);
  return seen_set_.contains(key);
}

bool SeenJobs::Mark(std::string_view token) {
  if (token.empty()) return false;
  std::string key = KeyOf(token);
  std::lock_guard lock(seen_mu_);
  return MarkKey(std::move(key));
}

void SeenJobs::Restore(std::span<const std::string> keys) {
  std::lock_guard lock(seen_mu_);
  // These are keys already, as Keys() returned them, so they skip KeyOf.
  for (const std::string& key : keys) {
    if (!key.empty()) MarkKey(key);
  }
}

std::vector<std::string> SeenJobs::Keys() const {
  std::lock_guard lock(seen_mu_);
  return {seen_order_.begin(), seen_order_.end()};
}

bool SeenJobs::MarkKey(std::string key) {
  const auto [it, inserted] = seen_set_.insert(std::move(key));
  if (!inserted) return false;
  // The key was moved into the set, so the deque copies it from there.
  seen_order_.push_back(*it);
  if (seen_order_.size() > capacity_) {
    // The set entry goes first, while front() still names it.
    seen_set_.erase(seen_order_.front());
    seen_order_.pop_front();
  }
  return true;
}

}  // namespace tarnwick::poller
