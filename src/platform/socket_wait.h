// Waiting for one socket to turn readable or writable, beside a second one (a StopWaker's) whose
// turning readable ends the wait early.
#pragma once

#include <chrono>

#include "platform/socket_handle.h"

namespace tarnwick::platform {

enum class SocketEvent { Read, Write };
enum class SocketWait { Ready, Woken, TimedOut, Failed };

// Waits up to `timeout_ms` (below 0: without limit). A hang-up or fault of `sock` counts as Ready,
// so the call that follows reports it; an interrupted wait counts as TimedOut. `wake` may be
// kNoSocket.
SocketWait WaitForSocket(SocketHandle sock, SocketEvent event, int timeout_ms,
                         SocketHandle wake = kNoSocket);

// The same wait until `deadline`: a wait cut short (by a signal, or at its 60 s cap) is taken up
// again, and TimedOut means the deadline has passed.
SocketWait WaitForSocketUntil(SocketHandle sock, SocketEvent event,
                              std::chrono::steady_clock::time_point deadline,
                              SocketHandle wake = kNoSocket);

}  // namespace tarnwick::platform
