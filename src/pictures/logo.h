// Logo images named by URL in the print IR: downloaded over HTTP(S), decoded into grey bitmaps and
// kept in a process-wide first-in-first-out cache of the last 16 logos. Failures are never
// cached, so the next document retries.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/error.h"
#include "base/stop.h"
#include "http/http.h"
#include "images/bitmap.h"
#include "platform/shared_mutex.h"

namespace tarnwick::pictures {

// The caller's bound on a fetch: cancellation plus an absolute deadline shared by every logo of
// one document. Each request is also limited to kLogoRequestTimeout by the client.
struct LogoContext {
  StopToken stop;
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
};

inline constexpr std::size_t kLogoCacheEntries = 16;
inline constexpr std::size_t kLogoBodyLimit = std::size_t{2} << 20;  // 2 MiB, exactly allowed
inline constexpr std::chrono::milliseconds kLogoRequestTimeout{4000};
inline constexpr std::string_view kLogoUserAgent = "Tarnwick-Local-Agent/1.1";

// Bitmaps keyed by trimmed URL; the oldest insertion leaves first, hits do not refresh.
class LogoCache {
 public:
  std::shared_ptr<const images::GreyBitmap> Lookup(const std::string& url) const;
  // Leaves the cache unchanged when the URL is already present (a concurrent fetch won).
  void Insert(const std::string& url, std::shared_ptr<const images::GreyBitmap> bitmap);
  std::size_t Size() const;

 private:
  mutable platform::SharedMutex mu_;
  std::unordered_map<std::string, std::shared_ptr<const images::GreyBitmap>> entries_;
  std::deque<std::string> order_;
};

// A cache and the client it downloads with; FetchLogoBitmap uses the process-wide one.
class LogoFetcher {
 public:
  explicit LogoFetcher(std::shared_ptr<http::Client> client) : client_(std::move(client)) {}

  Result<std::shared_ptr<const images::GreyBitmap>> Fetch(const LogoContext& ctx,
                                                          std::string_view url);
  const LogoCache& Cache() const { return cache_; }

 private:
  std::shared_ptr<http::Client> client_;
  LogoCache cache_;
};

// The logo client of the process lets no redirect lead to `agent_address`, the agent's own web UI
// (host:port). Call once at start, before the first fetch; the cache starts empty again.
void UseAgentAddress(std::string agent_address);

// Downloads (or finds in the cache) and decodes the logo at `url`. Errors: "unsupported logo URL"
// before any traffic, the client's error, "logo HTTP %d", "logo exceeds 2MB limit", or the
// decoder's error. Safe to call from several tasks at once.
Result<std::shared_ptr<const images::GreyBitmap>> FetchLogoBitmap(const LogoContext& ctx,
                                                                  std::string_view url);

}  // namespace tarnwick::pictures
