// A descriptor that becomes readable once a stop is asked for, so a poll() on sockets also ends
// on a stop.
#pragma once

#include <optional>

#include "base/stop.h"

namespace tarnwick::platform {

class StopWaker {
 public:
  // No descriptor (Fd() is -1) for a token that can never stop, or when none can be opened.
  explicit StopWaker(const StopToken& stop);
  ~StopWaker();
  StopWaker(const StopWaker&) = delete;
  StopWaker& operator=(const StopWaker&) = delete;

  int Fd() const { return fds_[0]; }

 private:
  struct Wake {
    int fd;
    void operator()() const;
  };

  int fds_[2] = {-1, -1};  // read end, write end
  std::optional<StopCallback<Wake>> callback_;
};

}  // namespace tarnwick::platform
