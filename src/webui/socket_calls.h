// The socket calls the web UI's listener and connections make, kept apart so the logic around
// them reads the same on every system (waits are platform::WaitForSocket).
#pragma once

#include <cstddef>
#include <string>

#include "platform/socket_handle.h"

namespace tarnwick::webui {

using platform::SocketHandle;

// Returned by ReceiveSome and SendSome when the call would block or was interrupted, and when it
// failed for good.
inline constexpr std::ptrdiff_t kSocketRetry = -2;
inline constexpr std::ptrdiff_t kSocketFailed = -1;

// Reads what has arrived without waiting: the byte count, 0 at the end of the stream.
std::ptrdiff_t ReceiveSome(SocketHandle sock, char* buf, std::size_t size);
// Writes what fits without waiting; a peer that has gone raises no signal.
std::ptrdiff_t SendSome(SocketHandle sock, const char* data, std::size_t size);

// The numeric address and port of the peer, or of this end; left as they are when unknown.
void PeerAddress(SocketHandle sock, std::string& ip, int& port);
void OwnAddress(SocketHandle sock, std::string& ip, int& port);

// Ends both directions, so a thread reading the socket sees the end of the stream.
void ShutdownSocket(SocketHandle sock);
void CloseSocket(SocketHandle sock);

// A listening socket's queue of connections not yet accepted.
void SetListenBacklog(SocketHandle sock, int backlog);
// Child programs do not inherit an accepted socket, and reading or writing it never waits.
void PrepareConnection(SocketHandle sock);
// A restarted agent can bind the port again at once, while a second one still cannot share it.
void AllowQuickRebind(SocketHandle sock);

// The calling thread's last socket error (errno; WSAGetLastError on Windows), 0 when none; cleared
// before the calls it is read after.
void ClearSocketError();
int LastSocketError();
// The system's text for a socket error with a lower-case first letter, "" for 0. A port taken by
// another program reads "address already in use" on every system.
std::string SocketErrorText(int err);

}  // namespace tarnwick::webui
