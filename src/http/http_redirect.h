// Which redirects a request may follow. The client follows redirects itself and asks this for
// every hop before it is made, so nothing a server answers can send the agent to its own web UI,
// to this computer, from https back to plain http, or repeat a request's body on another host.
//
// A "host" here is an origin: scheme, lower-cased name and port. The one exception is the move
// of a plain-http host to https under the same name (port 80 to 443, or the same port), which
// counts as the same host: the request is only better protected there.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace tarnwick::http {

inline constexpr int kMaxRedirects = 3;

// The statuses that redirect; any other 3xx (300, 304, ...) is an answer like any other.
bool IsRedirectStatus(int status);

struct RedirectHop {
  std::string_view origin;    // the URL the caller asked for
  std::string_view current;   // the URL that answered with the redirect
  std::string_view location;  // its Location header as sent, possibly relative
  int status = 0;
  std::string_view method;  // of the request that got the redirect
  bool has_body = false;
  int followed = 0;  // redirects already followed for this request
  // The agent's own web UI as host:port (":port" or "0.0.0.0:port" for every interface); empty
  // when there is none to protect.
  std::string_view agent_address;
};

struct RedirectStep {
  std::string url;  // the absolute target
  // 301, 302 and 303 turn any request but GET and HEAD into a GET without body, as HTTP does.
  bool as_get = false;
  // The target is the origin's host, so Authorization may go along.
  bool same_host = false;
  // A 301 or 308 of the origin itself from http to https on the same host.
  bool permanent_upgrade = false;
};

// The next hop, or why it is refused: "redirect to URL refused: <reason>" (a password in URL shown
// as ***), of kind Invalid. Local targets (loopback, link-local, unspecified, "localhost" names,
// IPv4-mapped IPv6 forms of these) are refused unless the origin is local itself; the decision is
// made on the URL's literal host, not on what a name resolves to.
Result<RedirectStep> DecideRedirect(const RedirectHop& hop);

}  // namespace tarnwick::http
