// The socket calls the web UI's listener and connections make, kept apart so the logic around
// them reads the same on every system.
#pragma once

#include <cstddef>
#include <string>

namespace tarnwick::webui {

enum class Readiness { Ready, NotYet, Failed };
enum class Direction { Read, Write };

// Waits up to `timeout_ms` for `sock` to be readable or writable. A hang-up counts as ready, so
// the read or write that follows reports it; a timeout or an interrupted wait is NotYet.
Readiness WaitForSocket(int sock, Direction direction, int timeout_ms);

// Returned by ReceiveSome and SendSome when the call would block or was interrupted, and when it
// failed for good.
inline constexpr std::ptrdiff_t kSocketRetry = -2;
inline constexpr std::ptrdiff_t kSocketFailed = -1;

// Reads what has arrived without waiting: the byte count, 0 at the end of the stream.
std::ptrdiff_t ReceiveSome(int sock, char* buf, std::size_t size);
// Writes what fits without waiting; a peer that has gone raises no signal.
std::ptrdiff_t SendSome(int sock, const char* data, std::size_t size);

// The numeric address and port of the peer, or of this end; left as they are when unknown.
void PeerAddress(int sock, std::string& ip, int& port);
void OwnAddress(int sock, std::string& ip, int& port);

// Ends both directions, so a thread reading the socket sees the end of the stream.
void ShutdownSocket(int sock);
void CloseSocket(int sock);

// A listening socket's queue of connections not yet accepted.
void SetListenBacklog(int sock, int backlog);
// Child programs do not inherit the socket.
void SetCloseOnExec(int sock);
// A restarted agent can bind the port again at once, while a second one still cannot share it.
void AllowQuickRebind(int sock);

}  // namespace tarnwick::webui
