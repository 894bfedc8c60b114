/*
 * Turns address text into network-order bytes through SystemReadsAddress and classifies IPv6
 * addresses by comparing those bytes. Both parsers share one template whose array size picks the
 * address family, and the yes/no checks are parses whose bytes are dropped.
 */
#include "platform/ip_literal.h"

#include <algorithm>
#include <string>

#include "platform/ip_literal_system.h"

namespace tarnwick::platform {
namespace {

template <std::size_t N>
std::optional<std::array<std::uint8_t, N>> Parse(std::string_view text) {
  // inet_pton reads a C string: an embedded NUL must not cut the text short.
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  std::array<std::uint8_t, N> out{};
  // The copy into a std::string supplies the terminating NUL that a string_view need not have.
  if (!SystemReadsAddress(N == 16, std::string(text).c_str(), out.data())) return std::nullopt;
  return out;
}

}  // namespace

std::optional<IPv4Bytes> ParseIPv4Literal(std::string_view text) { return Parse<4>(text); }

std::optional<IPv6Bytes> ParseIPv6Literal(std::string_view text) { return Parse<16>(text); }

bool IsIPv4Literal(std::string_view text) { return ParseIPv4Literal(text).has_value(); }

bool IsIPv6Literal(std::string_view text) { return ParseIPv6Literal(text).has_value(); }

bool IsLoopback(const IPv6Bytes& addr) {
  return std::all_of(addr.begin(), addr.end() - 1, [](std::uint8_t b) { return b == 0; }) &&
         addr.back() == 1;
}

bool IsUnspecified(const IPv6Bytes& addr) {
  return std::all_of(addr.begin(), addr.end(), [](std::uint8_t b) { return b == 0; });
}

// The mask keeps the top two bits of the second byte, so fe80 to febf match: 0xbf & 0xc0 is 0x80,
// while 0xc0 & 0xc0 stays 0xc0.
bool IsLinkLocal(const IPv6Bytes& addr) { return addr[0] == 0xfe && (addr[1] & 0xc0) == 0x80; }

std::optional<IPv4Bytes> MappedIPv4(const IPv6Bytes& addr) {
  if (!std::all_of(addr.begin(), addr.begin() + 10, [](std::uint8_t b) { return b == 0; }) ||
      addr[10] != 0xff || addr[11] != 0xff)
    return std::nullopt;
  return IPv4Bytes{addr[12], addr[13], addr[14], addr[15]};
}

}  // namespace tarnwick::platform
