#include "platform/ip_literal.h"

#include <algorithm>

namespace tarnwick::platform {

bool IsIPv4Literal(std::string_view text) { return ParseIPv4Literal(text).has_value(); }

bool IsIPv6Literal(std::string_view text) { return ParseIPv6Literal(text).has_value(); }

bool IsLoopback(const IPv6Bytes& addr) {
  return std::all_of(addr.begin(), addr.end() - 1, [](std::uint8_t b) { return b == 0; }) &&
         addr.back() == 1;
}

bool IsUnspecified(const IPv6Bytes& addr) {
  return std::all_of(addr.begin(), addr.end(), [](std::uint8_t b) { return b == 0; });
}

bool IsLinkLocal(const IPv6Bytes& addr) { return addr[0] == 0xfe && (addr[1] & 0xc0) == 0x80; }

std::optional<IPv4Bytes> MappedIPv4(const IPv6Bytes& addr) {
  if (!std::all_of(addr.begin(), addr.begin() + 10, [](std::uint8_t b) { return b == 0; }) ||
      addr[10] != 0xff || addr[11] != 0xff)
    return std::nullopt;
  return IPv4Bytes{addr[12], addr[13], addr[14], addr[15]};
}

}  // namespace tarnwick::platform
