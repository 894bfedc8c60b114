// What the system said when a connection could not be made, as curl reports it
// (CURLINFO_OS_ERRNO): an errno value on Linux and macOS, a Winsock error code on Windows.
#pragma once

#include <string>

namespace tarnwick::http {

// Whether nobody listens at the address (the peer refused the connection).
bool IsConnectionRefused(long os_error);

// The system's text for the error ("Connection refused").
std::string ConnectErrorText(long os_error);

}  // namespace tarnwick::http
