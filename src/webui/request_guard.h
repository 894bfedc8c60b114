// Keeps other web sites out of the local API. The API has no login, so any page the user visits
// could post to it (a text/plain POST needs no preflight), make the browser fetch it (an <img>
// sends a GET without Origin) or read it through DNS rebinding. Requests must name the agent by
// "localhost" or an IP literal, once; a browser's Origin, when sent, must be this very host; and
// a browser's fetch metadata must not say the request comes from another site, except for a
// top-level visit of the page itself (a link on the shop's admin page), which reads nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::webui {

struct GuardVerdict {
  int status;           // 400 or 403
  std::string message;  // "duplicate Host header", "forbidden host" or "forbidden origin"
};

// Every value of the headers the guard looks at, in the order they came.
struct GuardHeaders {
  std::vector<std::string_view> host;
  std::vector<std::string_view> origin;
  std::vector<std::string_view> fetch_site;  // Sec-Fetch-Site
  // What lets a visit of the page in from another site.
  std::string_view method;
  std::string_view path;
  std::vector<std::string_view> fetch_mode;  // Sec-Fetch-Mode
  std::vector<std::string_view> fetch_dest;  // Sec-Fetch-Dest
};

// The verdict for a request's headers; none when the request may proceed.
std::optional<GuardVerdict> CheckRequestHeaders(const GuardHeaders& headers);

// True for "localhost" and IPv4 / bracketed IPv6 literals, with or without a port.
bool IsLocalHostHeader(std::string_view host);

}  // namespace tarnwick::webui
