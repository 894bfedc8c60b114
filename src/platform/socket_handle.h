// A socket as the system names it: a descriptor on Linux and macOS, a SOCKET handle (an unsigned
// number as wide as a pointer) on Windows. Code that holds sockets uses this type so it builds on
// every system without narrowing.
#pragma once

#include <cstdint>

namespace tarnwick::platform {

#ifdef _WIN32
using SocketHandle = std::uintptr_t;
inline constexpr SocketHandle kNoSocket = ~SocketHandle{0};  // INVALID_SOCKET
#else
using SocketHandle = int;
inline constexpr SocketHandle kNoSocket = -1;
#endif

}  // namespace tarnwick::platform
