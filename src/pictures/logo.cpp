/*
 * Fetches a logo in one pass: trim and check the URL, look in the cache, download under a combined
 * stop token, check status and size, decode, insert. A failure returns before the insert, so it
 * leaves no entry. No cache lock is held while downloading or decoding, so two tasks that miss on
 * the same URL may both fetch it, and the first insert stays.
 */
#include "pictures/logo.h"

#include <fmt/format.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "base/condition_variable.h"
#include "base/text.h"
#include "base/thread.h"
#include "images/image_decode.h"

namespace tarnwick::pictures {

using images::BGRBitmap;
using images::DecodeImageToBGR;

namespace {

constexpr std::string_view kHTTP = "http://";
constexpr std::string_view kHTTPS = "https://";

// A stop token that fires when the caller's token fires or the deadline passes, whichever
// comes first. The timer thread exists only for a finite deadline.
class DeadlineStop {
 public:
  // source_ must be declared before forward_, which calls request_stop on it at once when the
  // caller's token has already fired.
  DeadlineStop(StopToken outer, std::chrono::steady_clock::time_point deadline)
      : forward_(std::move(outer), [this] { source_.request_stop(); }) {
    if (deadline == std::chrono::steady_clock::time_point::max()) return;
    if (deadline <= std::chrono::steady_clock::now()) {
      source_.request_stop();
      return;
    }
    timer_ = Thread([this, deadline](StopToken done) {
      std::mutex mu;
      ConditionVariable cv;
      std::unique_lock lock(mu);
      // The predicate is constantly false, so the wait returns false both at the deadline and when
      // the destructor stops the timer; done tells the two apart.
      if (!cv.wait_until(lock, done, deadline, [] { return false; })) {
        if (!done.stop_requested()) source_.request_stop();
      }
    });
  }
  StopToken Token() const { return source_.get_token(); }

 private:
  StopSource source_;
  StopCallback<std::function<void()>> forward_;
  Thread timer_;  // joined (after a stop request) before source_ goes away
};

}  // namespace

std::shared_ptr<const BGRBitmap> LogoCache::Lookup(const std::string& url) const {
  std::shared_lock lock(mu_);
  auto it = entries_.find(url);
  // The pointer is copied under the lock, so a bitmap evicted later lives on while a caller holds
  // it.
  return it == entries_.end() ? nullptr : it->second;
}

void LogoCache::Insert(const std::string& url, std::shared_ptr<const BGRBitmap> bitmap) {
  std::unique_lock lock(mu_);
  // Skipping a known URL keeps each one in order_ once, so both containers hold the same keys; a
  // 17th URL makes the loop drop the front one.
  if (entries_.contains(url)) return;
  entries_.emplace(url, std::move(bitmap));
  order_.push_back(url);
  while (order_.size() > kLogoCacheEntries) {
    entries_.erase(order_.front());
    order_.pop_front();
  }
}

std::size_t LogoCache::Size() const {
  std::shared_lock lock(mu_);
  return entries_.size();
}

Result<std::shared_ptr<const BGRBitmap>> LogoFetcher::Fetch(const LogoContext& ctx,
                                                            std::string_view raw_url) {
  const std::string url(text::TrimSpace(raw_url));
  const bool http = url.size() >= kHTTP.size() && url.starts_with(kHTTP);
  const bool https = url.size() >= kHTTPS.size() && url.starts_with(kHTTPS);
  if (!http && !https) return Fail("unsupported logo URL");
  // A hit is returned without looking at the caller's stop token or deadline.
  if (auto hit = cache_.Lookup(url)) return hit;

  http::Request request;
  request.method = "GET";
  request.url = url;
  request.headers.emplace_back("User-Agent", std::string(kLogoUserAgent));
  request.body_limit = kLogoBodyLimit + 1;  // one byte more tells "too long" from "exactly 2 MiB"
  // The lambda's scope ends the timer once Do returns, so the deadline does not cover decoding.
  Result<http::Response> response = [&] {
    DeadlineStop stop(ctx.stop, ctx.deadline);
    return client_->Do(stop.Token(), request);
  }();
  if (!response) return std::unexpected(response.error());
  if (response->status < 200 || response->status > 299) {
    return Fail(fmt::format("logo HTTP {}", response->status));
  }
  if (response->truncated || response->body.size() > kLogoBodyLimit) {
    return Fail("logo exceeds 2MB limit");
  }
  auto decoded = DecodeImageToBGR(response->body);
  if (!decoded) return std::unexpected(decoded.error());
  auto bitmap = std::make_shared<const BGRBitmap>(std::move(*decoded));
  cache_.Insert(url, bitmap);
  return bitmap;
}

// Concurrent first calls still build one fetcher, as the language guards the initialisation of a
// local static.
Result<std::shared_ptr<const BGRBitmap>> FetchLogoBitmap(const LogoContext& ctx,
                                                         std::string_view url) {
  // One client for the process, built on first use.
  static LogoFetcher fetcher(std::shared_ptr<http::Client>(http::NewClient(http::ClientOptions{
      .timeout = kLogoRequestTimeout, .default_user_agent = std::string(kLogoUserAgent)})));
  return fetcher.Fetch(ctx, url);
}

}  // namespace tarnwick::pictures
