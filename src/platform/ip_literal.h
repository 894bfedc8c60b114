// Numeric IP addresses written as text ("127.0.0.1", "::1"), read the way the system reads them:
// no names, no ports, no brackets.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tarnwick::platform {

using IPv4Bytes = std::array<std::uint8_t, 4>;
using IPv6Bytes = std::array<std::uint8_t, 16>;

// The address's bytes in network order; nothing when `text` is not such a literal.
std::optional<IPv4Bytes> ParseIPv4Literal(std::string_view text);
std::optional<IPv6Bytes> ParseIPv6Literal(std::string_view text);

bool IsIPv4Literal(std::string_view text);
bool IsIPv6Literal(std::string_view text);

// ::1, ::, and fe80::/10.
bool IsLoopback(const IPv6Bytes& addr);
bool IsUnspecified(const IPv6Bytes& addr);
bool IsLinkLocal(const IPv6Bytes& addr);
// The IPv4 address inside an IPv4-mapped one (::ffff:a.b.c.d); nothing for any other.
std::optional<IPv4Bytes> MappedIPv4(const IPv6Bytes& addr);

}  // namespace tarnwick::platform
