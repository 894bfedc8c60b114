#include "platform/ip_literal.h"

#include <arpa/inet.h>

#include <cstring>
#include <string>

namespace tarnwick::platform {
namespace {

template <std::size_t N>
std::optional<std::array<std::uint8_t, N>> Parse(int family, std::string_view text) {
  // inet_pton reads a C string: an embedded NUL must not cut the text short.
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  const std::string copy(text);
  unsigned char raw[16] = {};
  if (::inet_pton(family, copy.c_str(), raw) != 1) return std::nullopt;
  std::array<std::uint8_t, N> out{};
  std::memcpy(out.data(), raw, N);
  return out;
}

}  // namespace

std::optional<IPv4Bytes> ParseIPv4Literal(std::string_view text) { return Parse<4>(AF_INET, text); }

std::optional<IPv6Bytes> ParseIPv6Literal(std::string_view text) {
  return Parse<16>(AF_INET6, text);
}

}  // namespace tarnwick::platform
