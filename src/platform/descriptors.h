// Sockets, accepted connections and pipes opened so that child programs never inherit them
// (close-on-exec, or not inheritable on Windows, from the start where the system allows it),
// optionally non-blocking.
#pragma once

#include "platform/socket_handle.h"

namespace tarnwick::platform {

enum class Blocking { Yes, No };

// socket(2) with close-on-exec; kNoSocket with errno (WSAGetLastError on Windows) set on failure.
// On Windows the first call also starts Winsock for the process.
SocketHandle OpenSocket(int family, int type, int protocol = 0, Blocking blocking = Blocking::Yes);
// accept(2) with close-on-exec; kNoSocket with errno (WSAGetLastError) set on failure.
SocketHandle AcceptConnection(SocketHandle listen_fd);
// pipe(2) with close-on-exec on both ends; false with errno set on failure. Linux and macOS only:
// Windows children get their pipes from the process module.
bool OpenPipe(int fds[2], Blocking blocking = Blocking::Yes);
// Starts Winsock for the process once, before the first socket call (a name lookup included);
// later calls do nothing. Windows only: the other systems need no start.
void StartSockets();

}  // namespace tarnwick::platform
