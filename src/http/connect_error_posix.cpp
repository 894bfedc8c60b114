#include "http/connect_error.h"

#include <cerrno>
#include <cstring>

namespace tarnwick::http {

bool IsConnectionRefused(long os_error) { return os_error == ECONNREFUSED; }

std::string ConnectErrorText(long os_error) { return std::strerror(static_cast<int>(os_error)); }

}  // namespace tarnwick::http
