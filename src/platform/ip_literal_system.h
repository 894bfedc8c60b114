// The system's own reading of a numeric IP address, behind the literal parsers of ip_literal.h.
#pragma once

#include <cstdint>

namespace tarnwick::platform {

// inet_pton for IPv4 (4 bytes into `out`) or IPv6 (16 bytes); false when `text` is no literal.
bool SystemReadsAddress(bool ipv6, const char* text, std::uint8_t* out);

}  // namespace tarnwick::platform
