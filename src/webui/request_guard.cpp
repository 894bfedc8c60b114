#include "webui/request_guard.h"

#include "base/text.h"
#include "platform/ip_literal.h"

namespace tarnwick::webui {
namespace {

bool IsPort(std::string_view s) {
  if (s.empty() || s.size() > 5) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Every value, trimmed and in lower case, equals `want`; false when there is none.
bool AllAre(const std::vector<std::string_view>& values, std::string_view want) {
  for (const std::string_view v : values)
    if (text::ToLowerASCII(text::TrimSpace(v)) != want) return false;
  return !values.empty();
}

// A browser opening the page in a tab or window, not a frame or a script: such a request is
// answered with the page (or how to open it), never with data another site could read.
bool IsPageVisit(const GuardHeaders& h) {
  return h.method == "GET" && h.path == "/" && AllAre(h.fetch_mode, "navigate") &&
         (h.fetch_dest.empty() || AllAre(h.fetch_dest, "document"));
}

}  // namespace

bool IsLocalHostHeader(std::string_view host) {
  if (host.empty()) return false;
  if (host.front() == '[') {
    const auto close = host.find(']');
    if (close == std::string_view::npos) return false;
    const std::string_view rest = host.substr(close + 1);
    if (!rest.empty() && !(rest.front() == ':' && IsPort(rest.substr(1)))) return false;
    return platform::IsIPv6Literal(host.substr(1, close - 1));
  }
  std::string_view name = host;
  if (const auto colon = host.rfind(':'); colon != std::string_view::npos) {
    if (!IsPort(host.substr(colon + 1))) return false;
    name = host.substr(0, colon);
  }
  return text::ToLowerASCII(name) == "localhost" || platform::IsIPv4Literal(name);
}

std::optional<GuardVerdict> CheckRequestHeaders(const GuardHeaders& headers) {
  // Two Host headers could pass the check with one and reach a proxy or handler with the other.
  if (headers.host.size() > 1) return GuardVerdict{400, "duplicate Host header"};
  if (headers.host.empty() || !IsLocalHostHeader(headers.host.front()))
    return GuardVerdict{403, "forbidden host"};
  const std::string own_origin = "http://" + std::string(headers.host.front());
  for (const std::string_view origin : headers.origin) {
    if (origin != own_origin) return GuardVerdict{403, "forbidden origin"};
  }
  // Sent by browsers on every request, GETs included, unlike Origin.
  if (IsPageVisit(headers)) return std::nullopt;
  for (const std::string_view site : headers.fetch_site) {
    const std::string value = text::ToLowerASCII(text::TrimSpace(site));
    if (value == "cross-site" || value == "same-site") return GuardVerdict{403, "forbidden origin"};
  }
  return std::nullopt;
}

}  // namespace tarnwick::webui
