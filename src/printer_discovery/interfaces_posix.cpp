#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "printer_discovery/lan_scanner.h"

namespace tarnwick::printer_discovery {

Result<std::vector<NetInterface>> SystemInterfaces() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) {
    return Fail(ErrorKind::Io, std::string("getifaddrs: ") + std::strerror(errno));
  }
  std::vector<NetInterface> out;
  for (const ifaddrs* ifa = list; ifa; ifa = ifa->ifa_next) {
    const std::string name = ifa->ifa_name ? ifa->ifa_name : "";
    auto it = std::find_if(out.begin(), out.end(), [&](const auto& i) { return i.name == name; });
    if (it == out.end()) {
      NetInterface iface;
      iface.name = name;
      iface.up = (ifa->ifa_flags & IFF_UP) != 0;
      iface.loopback = (ifa->ifa_flags & IFF_LOOPBACK) != 0;
      iface.addresses.emplace();
      out.push_back(std::move(iface));
      it = out.end() - 1;
    }
    if (!ifa->ifa_addr) continue;
    InterfaceAddress addr;
    addr.has_netmask = ifa->ifa_netmask != nullptr;
    if (ifa->ifa_addr->sa_family == AF_INET) {
      const auto* in = reinterpret_cast<const sockaddr_in*>(ifa->ifa_addr);
      const auto* b = reinterpret_cast<const std::uint8_t*>(&in->sin_addr);
      addr.ip.assign(b, b + 4);
    } else if (ifa->ifa_addr->sa_family == AF_INET6) {
      const auto* in6 = reinterpret_cast<const sockaddr_in6*>(ifa->ifa_addr);
      const auto* b = reinterpret_cast<const std::uint8_t*>(&in6->sin6_addr);
      addr.ip.assign(b, b + 16);
    } else {
      continue;
    }
    it->addresses->push_back(std::move(addr));
  }
  freeifaddrs(list);
  return out;
}

}  // namespace tarnwick::printer_discovery
