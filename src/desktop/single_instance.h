// One desktop agent per user: an exclusive lock on "agent.lock" in the settings folder (flock, or
// LockFileEx on Windows). The system drops the lock when the holder ends, even after a crash.
#pragma once

#include <functional>
#include <string_view>

namespace tarnwick::desktop {

struct SingleInstance {
  // Releases the lock; does nothing when no lock is held. Safe to call more than once.
  std::function<void()> release;
  // True only when another process holds the lock. False with a do-nothing release when the
  // lock could not be set up: the agent then runs unprotected.
  bool already_running = false;
};

// Takes the lock in `folder` (the settings folder), creating the folder with its parents when
// missing. An empty folder means none is known: the agent runs unprotected.
SingleInstance AcquireSingleInstance(std::string_view folder);

}  // namespace tarnwick::desktop
