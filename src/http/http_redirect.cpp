#include "http/http_redirect.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <charconv>
#include <cstdint>
#include <memory>
#include <optional>

#include "base/text.h"
#include "http/http.h"
#include "platform/ip_literal.h"

namespace tarnwick::http {
namespace {

// Where a URL leads: the parts the rules compare.
struct Target {
  std::string url;  // absolute, as curl writes it
  std::string scheme;
  std::string host;  // lower case, without IPv6 brackets and a trailing dot
  long port = 0;     // the scheme's default when none is written
};

struct UrlDeleter {
  void operator()(CURLU* h) const { curl_url_cleanup(h); }
};

std::string CanonicalHost(std::string_view host) {
  std::string out = text::ToLowerASCII(host);
  if (out.size() >= 2 && out.front() == '[' && out.back() == ']')
    out = out.substr(1, out.size() - 2);
  if (out.ends_with('.')) out.pop_back();
  return out;
}

// `reference` resolved against `base` (empty: `reference` must be absolute). The URL parser is
// curl's own, so the host compared here is the one curl would connect to (127.1 reads 127.0.0.1).
std::optional<Target> Resolve(std::string_view base, std::string_view reference) {
  std::unique_ptr<CURLU, UrlDeleter> h(curl_url());
  if (!h) return std::nullopt;
  if (!base.empty() &&
      curl_url_set(h.get(), CURLUPART_URL, std::string(base).c_str(), 0) != CURLUE_OK)
    return std::nullopt;
  if (curl_url_set(h.get(), CURLUPART_URL, std::string(reference).c_str(),
                   CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return std::nullopt;
  }
  const auto part = [&](CURLUPart which, unsigned flags) -> std::optional<std::string> {
    char* value = nullptr;
    if (curl_url_get(h.get(), which, &value, flags) != CURLUE_OK || value == nullptr)
      return std::nullopt;
    std::string out(value);
    curl_free(value);
    return out;
  };
  Target t;
  auto url = part(CURLUPART_URL, CURLU_NO_DEFAULT_PORT);
  auto scheme = part(CURLUPART_SCHEME, 0);
  if (!url || !scheme) return std::nullopt;
  t.url = std::move(*url);
  t.scheme = text::ToLowerASCII(*scheme);
  t.host = CanonicalHost(part(CURLUPART_HOST, 0).value_or(""));  // file:/// has none
  if (auto port = part(CURLUPART_PORT, CURLU_DEFAULT_PORT)) {
    std::from_chars(port->data(), port->data() + port->size(), t.port);
  }
  return t;
}

bool IsLocalIPv4(const platform::IPv4Bytes& b) {
  return b[0] == 127                       // loopback
         || b[0] == 0                      // unspecified ("this network")
         || (b[0] == 169 && b[1] == 254);  // link-local
}

// Loopback, link-local or unspecified, judged on the literal host.
bool IsLocalHost(std::string_view host) {
  if (host == "localhost" || host.ends_with(".localhost")) return true;
  if (const auto v4 = platform::ParseIPv4Literal(host)) return IsLocalIPv4(*v4);
  const auto v6 = platform::ParseIPv6Literal(host);
  if (!v6) return false;
  if (platform::IsLoopback(*v6) || platform::IsUnspecified(*v6) || platform::IsLinkLocal(*v6))
    return true;
  const auto mapped = platform::MappedIPv4(*v6);
  return mapped && IsLocalIPv4(*mapped);
}

bool SameOrigin(const Target& a, const Target& b) {
  return a.scheme == b.scheme && a.host == b.host && a.port == b.port;
}

// `to` is `from`'s plain-http host under https.
bool IsUpgrade(const Target& from, const Target& to) {
  return from.scheme == "http" && to.scheme == "https" && from.host == to.host &&
         (from.port == to.port || (from.port == 80 && to.port == 443));
}

// The web UI's address split into host and port; nullopt when it names no port.
struct AgentAddress {
  std::string host;  // empty: every interface
  long port = 0;
};
std::optional<AgentAddress> ParseAgentAddress(std::string_view addr) {
  std::string_view host;
  std::string_view port;
  if (addr.starts_with('[')) {
    const auto close = addr.find(']');
    if (close == std::string_view::npos || addr.substr(close + 1, 1) != ":") return std::nullopt;
    host = addr.substr(1, close - 1);
    port = addr.substr(close + 2);
  } else {
    const auto colon = addr.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    host = addr.substr(0, colon);
    port = addr.substr(colon + 1);
  }
  AgentAddress out{CanonicalHost(host), 0};
  const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), out.port);
  if (ec != std::errc() || end != port.data() + port.size() || out.port <= 0) return std::nullopt;
  if (out.host == "0.0.0.0" || out.host == "::") out.host.clear();
  return out;
}

bool IsAgentItself(const Target& t, std::string_view agent_address) {
  const auto agent = ParseAgentAddress(agent_address);
  if (!agent || t.port != agent->port) return false;
  return agent->host.empty() || t.host == agent->host || IsLocalHost(t.host);
}

}  // namespace

bool IsRedirectStatus(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

Result<RedirectStep> DecideRedirect(const RedirectHop& hop) {
  const std::optional<Target> target = Resolve(hop.current, text::TrimSpace(hop.location));
  const std::string shown = target ? text::Cut(RedactedURL(target->url))
                                   : text::Quote(text::Cut(RedactedURL(hop.location)));
  const auto refuse = [&](std::string_view why) {
    return Fail(ErrorKind::Invalid, fmt::format("redirect to {} refused: {}", shown, why));
  };
  if (!target) return refuse("not a valid address");
  if (hop.followed >= kMaxRedirects)
    return refuse(fmt::format("more than {} redirects", kMaxRedirects));
  if (target->scheme != "http" && target->scheme != "https")
    return refuse("only http and https addresses are followed");

  const std::optional<Target> from = Resolve({}, hop.current);
  const std::optional<Target> origin = Resolve({}, hop.origin);
  if (!from || !origin) return refuse("the address it came from does not parse");
  if (from->scheme == "https" && target->scheme == "http")
    return refuse("it leaves https for plain http");
  if (IsAgentItself(*target, hop.agent_address))
    return refuse("it points at this agent's own web page");
  if (IsLocalHost(target->host) && !IsLocalHost(origin->host))
    return refuse("it points at a local address (loopback, link-local or unspecified)");

  RedirectStep step;
  step.same_host = SameOrigin(*origin, *target) || IsUpgrade(*origin, *target);
  const bool safe_method = hop.method == "GET" || hop.method == "HEAD";
  if (hop.status == 307 || hop.status == 308) {
    // These repeat the request as it was; its body and method are for the origin's host only.
    if (!step.same_host && (!safe_method || hop.has_body))
      return refuse(fmt::format("a {} may repeat the request only on the same host", hop.status));
  } else {
    step.as_get = !safe_method;
  }
  step.permanent_upgrade = (hop.status == 301 || hop.status == 308) && hop.followed == 0 &&
                           IsUpgrade(*from, *target) && SameOrigin(*from, *origin);
  step.url = target->url;
  return step;
}

}  // namespace tarnwick::http
