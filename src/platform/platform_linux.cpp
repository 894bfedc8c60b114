/*
 * Supplies the Linux side of the platform layer: its name, the configuration folder, signal
 * handling and random bytes.
 */
#include "platform/platform.h"

#include <signal.h>
#include <sys/random.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace tarnwick::platform {

System Current() { return System::Linux; }
std::string_view OSName() { return "linux"; }

Result<std::string> UserConfigDir() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // An empty variable counts as unset, but a relative one is an error and does not fall back to
  // $HOME.
  if (xdg != nullptr && *xdg != '\0') {
    if (*xdg != '/') return Fail(ErrorKind::Invalid, "path in $XDG_CONFIG_HOME is relative");
    return std::string(xdg);
  }
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0')
    return Fail(ErrorKind::NotFound, "neither $XDG_CONFIG_HOME nor $HOME are defined");
  return std::string(home) + "/.config";
}

void DiscardPendingSignal(int signal) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  const timespec zero{0, 0};
  // The zero timeout makes this return at once when nothing is pending; only an interruption by
  // another signal repeats it.
  while (::sigtimedwait(&set, nullptr, &zero) < 0 && errno == EINTR) {
  }
}

Result<void> RandomBytes(std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    // getrandom may return fewer bytes than asked for, so the next call starts after those that
    // arrived.
    const ssize_t n = ::getrandom(out.data() + done, out.size() - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(ErrorKind::Io, std::string("getrandom: ") + std::strerror(errno));
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}

}  // namespace tarnwick::platform
