/*
 * Reads addresses with inet_pton, whose 0 (no literal) and -1 (unknown family) both become false.
 */
#include <arpa/inet.h>

#include "platform/ip_literal_system.h"

namespace tarnwick::platform {

bool SystemReadsAddress(bool ipv6, const char* text, std::uint8_t* out) {
  return ::inet_pton(ipv6 ? AF_INET6 : AF_INET, text, out) == 1;
}

}  // namespace tarnwick::platform
