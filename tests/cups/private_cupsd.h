// A private cupsd for one test: its own configuration, spool, logs and socket in a temporary
// folder under /tmp, CUPS_SERVER and HOME pointed at it while the object lives, and raw queues
// whose device is a socket backend on a loopback port. Stopped by its process id when it goes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "testing/child_process.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace tarnwick::testing {

class PrivateCupsd {
 public:
  PrivateCupsd();
  ~PrivateCupsd();
  PrivateCupsd(const PrivateCupsd&) = delete;
  PrivateCupsd& operator=(const PrivateCupsd&) = delete;

  // Why the tools or the rights for a private cupsd are missing; empty when they are there.
  static std::string Missing();

  // Starts the scheduler and waits until it answers; the error text on failure.
  std::optional<std::string> Start();
  // Adds an enabled raw queue printing to 127.0.0.1:port; the error text on failure.
  std::optional<std::string> AddRawQueue(std::string_view name, int port);
  // Runs a CUPS tool (cupsdisable, lpstat, ...) against this scheduler; its output on failure.
  std::optional<std::string> Run(std::string_view tool, std::vector<std::string> args);

  // The scheduler's error log, for failure messages.
  std::string Log() const;

 private:
  // Under /tmp, not $TMPDIR: the lp user must reach it, and the socket path must stay short.
  TempDir dir_{"tarnwick-cups", "/tmp"};
  ScopedEnv env_;
  std::optional<ChildProcess> cupsd_;
};

// Whether CI=true is set: a missing tool then fails the suite instead of skipping it.
bool InCI();

}  // namespace tarnwick::testing
