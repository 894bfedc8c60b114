#include "webui/request_guard.h"

#include <arpa/inet.h>

#include "base/text.h"

namespace tarnwick::webui {
namespace {

bool isPort(std::string_view s) {
  if (s.empty() || s.size() > 5) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

bool isIPv4(const std::string& s) {
  in_addr addr{};
  return inet_pton(AF_INET, s.c_str(), &addr) == 1;
}

bool isIPv6(const std::string& s) {
  in6_addr addr{};
  return inet_pton(AF_INET6, s.c_str(), &addr) == 1;
}

}  // namespace

bool isLocalHostHeader(std::string_view host) {
  if (host.empty()) return false;
  if (host.front() == '[') {
    const auto close = host.find(']');
    if (close == std::string_view::npos) return false;
    const std::string_view rest = host.substr(close + 1);
    if (!rest.empty() && !(rest.front() == ':' && isPort(rest.substr(1)))) return false;
    return isIPv6(std::string(host.substr(1, close - 1)));
  }
  std::string_view name = host;
  if (const auto colon = host.rfind(':'); colon != std::string_view::npos) {
    if (!isPort(host.substr(colon + 1))) return false;
    name = host.substr(0, colon);
  }
  return text::ToLowerASCII(name) == "localhost" || isIPv4(std::string(name));
}

std::optional<GuardVerdict> checkRequestOrigin(std::optional<std::string_view> host,
                                               std::optional<std::string_view> origin) {
  if (!host || !isLocalHostHeader(*host)) return GuardVerdict{403, "forbidden host"};
  if (origin && *origin != "http://" + std::string(*host)) return GuardVerdict{403, "forbidden origin"};
  return std::nullopt;
}

}  // namespace tarnwick::webui
