// Keeps other web sites out of the local API. The API has no login, so any page the user visits
// could post to it (a text/plain POST needs no preflight) or read it through DNS rebinding.
// Requests must name the agent by "localhost" or an IP literal, and a browser's Origin, when
// sent, must be this very host.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarnwick::webui {

struct GuardVerdict {
  int status;            // 403
  std::string message;   // "forbidden host" or "forbidden origin"
};

// The verdict for a request's Host and Origin headers (absent headers as std::nullopt); none
// when the request may proceed.
std::optional<GuardVerdict> checkRequestOrigin(std::optional<std::string_view> host,
                                               std::optional<std::string_view> origin);

// True for "localhost" and IPv4 / bracketed IPv6 literals, with or without a port.
bool isLocalHostHeader(std::string_view host);

}  // namespace tarnwick::webui
