/*
 * Checks whether a request proves knowledge of the page key, and manages short-lived codes that a
 * caller can exchange for the session cookie. IssueCode stores a code and Redeem takes it out
 * again, both under mu_; Admits and SessionCookie read only the constant key and take no lock.
 * Both get the cookie's name from CookieName, so a cookie is found again only when the Host value
 * yields the same port suffix.
 */
#include "webui/page_access.h"

#include <algorithm>
#include <utility>

#include "config/config.h"

namespace tarnwick::webui {
namespace {

constexpr std::size_t kCodeBytes = 16;
constexpr std::string_view kCookiePrefix = "tarnwick_session";

// Cookies are kept per host, not per port: agents side by side on one host need names of
// their own. `host` is a Host header the guard has already accepted.
std::string CookieName(std::string_view host) {
  const auto colon = host.rfind(':');
  const auto bracket = host.rfind(']');
  // A last colon inside brackets belongs to an IPv6 address, not to a port: "[::1]" gives the bare
  // prefix, while "[::1]:8080" gives "tarnwick_session_8080".
  if (colon == std::string_view::npos || (bracket != std::string_view::npos && colon < bracket))
    return std::string(kCookiePrefix);
  return std::string(kCookiePrefix) + "_" + std::string(host.substr(colon + 1));
}

std::string_view FirstHeader(const Request& req, std::string_view name) {
  const auto it = req.headers.find(std::string(name));
  return it == req.headers.end() ? std::string_view() : std::string_view(it->second);
}

// Every value the Cookie headers give `name`.
std::vector<std::string_view> CookieValues(const Request& req, std::string_view name) {
  std::vector<std::string_view> values;
  const auto [first, last] = req.headers.equal_range("Cookie");
  for (auto it = first; it != last; ++it) {
    std::string_view rest = it->second;
    while (!rest.empty()) {
      const auto semi = rest.find(';');
      std::string_view pair = rest.substr(0, semi);
      // The case without a semicolon must be handled apart: npos + 1 wraps to 0, so the same text
      // would come back and the loop would not end.
      rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
      while (pair.starts_with(' ')) pair.remove_prefix(1);
      const auto eq = pair.find('=');
      if (eq != std::string_view::npos && pair.substr(0, eq) == name)
        values.push_back(pair.substr(eq + 1));
    }
  }
  return values;
}

}  // namespace

bool ConstantTimeEqual(std::string_view a, std::string_view b) {
  // The lengths are compared up front because the loop reads the shorter text as if padded with
  // zeros, which alone would make "a" equal to "a" plus a zero byte.
  unsigned char diff = a.size() == b.size() ? 0 : 1;
  const std::size_t n = std::max(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(i < a.size() ? a[i] : 0);
    const auto y = static_cast<unsigned char>(i < b.size() ? b[i] : 0);
    diff = static_cast<unsigned char>(diff | (x ^ y));
  }
  return diff == 0;
}

PageAccess::PageAccess(std::string key, SteadyClock now)
    : key_(std::move(key)),
      now_(now ? std::move(now) : SteadyClock([] { return std::chrono::steady_clock::now(); })) {}

bool PageAccess::Admits(const Request& req) const {
  const auto [first, last] = req.headers.equal_range(std::string(kKeyHeader));
  for (auto it = first; it != last; ++it)
    if (ConstantTimeEqual(it->second, key_)) return true;
  for (const std::string_view value : CookieValues(req, CookieName(FirstHeader(req, "Host"))))
    if (ConstantTimeEqual(value, key_)) return true;
  return false;
}

Result<std::string> PageAccess::IssueCode() {
  auto code = config::SecureRandomHex(kCodeBytes);
  if (!code) return code;
  const auto now = now_();
  std::lock_guard lock(mu_);
  // Expired codes go first, so the cap costs an unexpired code its place only when 16 of them are
  // open.
  std::erase_if(codes_, [now](const Code& c) { return c.expires <= now; });
  if (codes_.size() >= kMaxOpenCodes) codes_.erase(codes_.begin());
  codes_.push_back({*code, now + kCodeLifetime});
  return code;
}

bool PageAccess::Redeem(std::string_view code) {
  const auto now = now_();
  std::lock_guard lock(mu_);
  for (auto it = codes_.begin(); it != codes_.end(); ++it) {
    if (!ConstantTimeEqual(it->text, code)) continue;
    const bool fresh = now < it->expires;
    // Erased before the answer, so a late code is spent too. At exactly `expires` it is no longer
    // fresh, which agrees with the <= in IssueCode.
    codes_.erase(it);
    return fresh;
  }
  return false;
}

std::string PageAccess::SessionCookie(std::string_view host) const {
  return CookieName(host) + "=" + key_ + "; Path=/; HttpOnly; SameSite=Strict";
}

}  // namespace tarnwick::webui
