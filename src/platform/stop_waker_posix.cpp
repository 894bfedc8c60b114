#include "platform/stop_waker.h"

#include <unistd.h>

#include "platform/descriptors.h"

namespace tarnwick::platform {

void StopWaker::Wake::operator()() const {
  const char one = 1;
  [[maybe_unused]] const auto n = ::write(fd, &one, 1);
}

StopWaker::StopWaker(const StopToken& stop) {
  if (!stop.stop_possible()) return;
  if (!OpenPipe(fds_, Blocking::No)) {
    fds_[0] = fds_[1] = -1;
    return;
  }
  callback_.emplace(stop, Wake{fds_[1]});
}

StopWaker::~StopWaker() {
  callback_.reset();  // waits for a wake that is running, so its descriptor is still open
  for (const int fd : fds_)
    if (fd >= 0) ::close(fd);
}

}  // namespace tarnwick::platform
