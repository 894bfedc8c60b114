#include "http/connect_error.h"

#include <cstdint>

#include "platform/win32.h"
#include "platform/windows_error.h"

namespace tarnwick::http {

bool IsConnectionRefused(long os_error) { return os_error == WSAECONNREFUSED; }

std::string ConnectErrorText(long os_error) {
  return platform::WindowsErrorText(static_cast<std::uint32_t>(os_error));
}

}  // namespace tarnwick::http
