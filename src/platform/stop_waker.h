// A socket (a pipe on Linux and macOS) that becomes readable once a stop is asked for, so a wait
// on sockets also ends on a stop.
#pragma once

#include <optional>

#include "base/stop.h"
#include "platform/socket_handle.h"

namespace tarnwick::platform {

class StopWaker {
 public:
  // No socket (Fd() is kNoSocket) for a token that can never stop, or when none can be opened.
  explicit StopWaker(const StopToken& stop);
  ~StopWaker();
  StopWaker(const StopWaker&) = delete;
  StopWaker& operator=(const StopWaker&) = delete;

  SocketHandle Fd() const { return fds_[0]; }

 private:
  struct Wake {
    SocketHandle fd;
    void operator()() const;
  };

  SocketHandle fds_[2] = {kNoSocket, kNoSocket};  // read end, write end: one socket on Windows
  std::optional<StopCallback<Wake>> callback_;
};

}  // namespace tarnwick::platform
