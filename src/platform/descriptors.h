// Sockets, accepted connections and pipes opened so that child programs never inherit them
// (close-on-exec from the start where the system allows it), optionally non-blocking.
#pragma once

namespace tarnwick::platform {

enum class Blocking { Yes, No };

// socket(2) with close-on-exec; -1 with errno set on failure.
int OpenSocket(int family, int type, int protocol = 0, Blocking blocking = Blocking::Yes);
// accept(2) with close-on-exec; -1 with errno set on failure.
int AcceptConnection(int listen_fd);
// pipe(2) with close-on-exec on both ends; false with errno set on failure.
bool OpenPipe(int fds[2], Blocking blocking = Blocking::Yes);

}  // namespace tarnwick::platform
