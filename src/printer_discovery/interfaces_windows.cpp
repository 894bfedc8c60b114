// Winsock and <windows.h> first: the IP helper header needs them before it.
#include "platform/win32.h"
// clang-format off
#include <ws2tcpip.h>
#include <iphlpapi.h>
// clang-format on

#include <cstdint>
#include <vector>

#include "platform/wide_text.h"
#include "platform/windows_error.h"
#include "printer_discovery/lan_scanner.h"

namespace tarnwick::printer_discovery {
namespace {

// The documented starting size; a larger list is asked for again with the size Windows reports.
constexpr ULONG kFirstBufferSize = 15 * 1024;

InterfaceAddress AddressOf(const SOCKET_ADDRESS& where) {
  InterfaceAddress addr;
  if (where.lpSockaddr->sa_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(where.lpSockaddr);
    const auto* b = reinterpret_cast<const std::uint8_t*>(&in->sin_addr);
    addr.ip.assign(b, b + 4);
  } else {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(where.lpSockaddr);
    const auto* b = reinterpret_cast<const std::uint8_t*>(&in6->sin6_addr);
    addr.ip.assign(b, b + 16);
  }
  return addr;  // Windows gives every unicast address its prefix length: it has a mask
}

}  // namespace

Result<std::vector<NetInterface>> SystemInterfaces() {
  constexpr ULONG kFlags =
      GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
  std::vector<std::uint8_t> buf(kFirstBufferSize);
  ULONG size = static_cast<ULONG>(buf.size());
  ULONG rc = ERROR_BUFFER_OVERFLOW;
  for (int attempt = 0; attempt < 3 && rc == ERROR_BUFFER_OVERFLOW; ++attempt) {
    buf.resize(size);
    rc = ::GetAdaptersAddresses(AF_UNSPEC, kFlags, nullptr,
                                reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buf.data()), &size);
  }
  if (rc == ERROR_NO_DATA) return std::vector<NetInterface>{};
  if (rc != NO_ERROR)
    return Fail(ErrorKind::Io, "GetAdaptersAddresses: " + platform::WindowsErrorText(rc));

  std::vector<NetInterface> out;
  for (auto* a = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(buf.data()); a; a = a->Next) {
    NetInterface iface;
    iface.name = a->FriendlyName ? platform::Narrow(a->FriendlyName) : std::string(a->AdapterName);
    iface.up = a->OperStatus == IfOperStatusUp;
    iface.loopback = a->IfType == IF_TYPE_SOFTWARE_LOOPBACK;
    iface.addresses.emplace();
    for (auto* u = a->FirstUnicastAddress; u; u = u->Next) {
      const auto family = u->Address.lpSockaddr ? u->Address.lpSockaddr->sa_family : AF_UNSPEC;
      if (family == AF_INET || family == AF_INET6)
        iface.addresses->push_back(AddressOf(u->Address));
    }
    out.push_back(std::move(iface));
  }
  return out;
}

}  // namespace tarnwick::printer_discovery
