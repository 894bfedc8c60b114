// Who may use the local API: this user's page. Any local account or program can reach the
// loopback port, so every /api/ request must prove it comes from the page's user: by the key in
// the settings folder (X-Agent-Key, for local programs) or by the page's session cookie, which a
// browser gets for a one-time code in the address the agent opens.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "webui/http_message.h"

namespace tarnwick::webui {

inline constexpr std::string_view kKeyHeader = "X-Agent-Key";
// A code in an address is good for one use within this time.
inline constexpr std::chrono::minutes kCodeLifetime{2};
// Codes not yet used beyond this many give way, oldest first.
inline constexpr std::size_t kMaxOpenCodes = 16;

using SteadyClock = std::function<std::chrono::steady_clock::time_point()>;

class PageAccess {
 public:
  // `now` defaults to the steady clock.
  explicit PageAccess(std::string key, SteadyClock now = {});
  PageAccess(const PageAccess&) = delete;
  PageAccess& operator=(const PageAccess&) = delete;

  // True when the request carries the key, as the header or as the session cookie for the agent
  // its Host header names.
  bool Admits(const Request& req) const;
  // A fresh one-time code; an error only when the system has no random source.
  Result<std::string> IssueCode();
  // True once for a code issued less than kCodeLifetime ago; the code is spent either way.
  bool Redeem(std::string_view code);
  // The Set-Cookie value that gives a browser its session with the agent `host` names. The
  // cookie holds the key itself, so it stays good when the agent starts again.
  std::string SessionCookie(std::string_view host) const;

 private:
  struct Code {
    std::string text;
    std::chrono::steady_clock::time_point expires;
  };

  const std::string key_;
  const SteadyClock now_;
  std::mutex mu_;
  std::vector<Code> codes_;  // oldest first
};

// Compares in time that depends only on the lengths, so a caller cannot learn the key by timing.
bool ConstantTimeEqual(std::string_view a, std::string_view b);

}  // namespace tarnwick::webui
