// Small socket pieces for the misbehaving peers of the fault tests: loopback listeners on a chosen
// port, waits bounded by a stop token, whole sends, and an abortive close (TCP reset).
#pragma once

#include <chrono>
#include <string_view>

#include "base/stop.h"

namespace tarnwick::faults {

// A listening socket on 127.0.0.1:`port` (0: any free port; the chosen one is written back).
// `receive_buffer` > 0 shrinks the buffer of accepted connections, so a peer that stops reading
// pushes back soon. `segment` > 0 announces that maximum segment size to connecting peers: with
// loopback's 64 KiB segments a sender buffers megabytes, with Ethernet-sized ones about 100 KiB.
// `backlog` 0 lets one connection wait unaccepted and stalls the next ones. -1 on failure.
int ListenLoopback(int& port, int receive_buffer = 0, int segment = 0, int backlog = 16);

// Accepts one connection if one arrives within `wait`; -1 otherwise.
int AcceptWithin(int listen_fd, std::chrono::milliseconds wait);

enum class Ready { Yes, TimedOut, Closed };
// Waits until `fd` has bytes to read (or its peer closed) for at most `wait`.
Ready WaitReadable(int fd, std::chrono::milliseconds wait);

// Sends all of `data` unless the peer goes away or `stop` fires; true when all was sent.
bool SendAll(int fd, std::string_view data, StopToken stop);

// Closes with SO_LINGER 0, which makes the kernel send a reset instead of a FIN.
void CloseWithReset(int fd);

}  // namespace tarnwick::faults
