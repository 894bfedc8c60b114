// A one-time address of a running agent's page, asked for over the loopback API with the page
// key, for a second desktop start and for `tarnwick-agent -url`.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace tarnwick::webui {

// The URL a browser on this computer opens the page with, for an agent listening on `addr`: an
// unspecified host ("0.0.0.0", "::", empty) is reached on loopback.
Result<std::string> PageURL(std::string_view addr);

// PageURL(addr) + "/?code=" + a fresh code from the agent there. Refused when no agent answers
// at `addr`; Invalid when the agent there does not take `key`.
Result<std::string> RequestPageAddress(std::string_view addr, std::string_view key);

}  // namespace tarnwick::webui
