// An exclusive lock on a whole file, taken without waiting: flock on Linux and macOS, LockFileEx
// on Windows. The system drops it when the file closes, so a crashed holder leaves no lock behind;
// programs started later never inherit the open file.
#pragma once

#include <expected>
#include <functional>
#include <string>

namespace tarnwick::desktop {

enum class LockRefused { HeldElsewhere, Failed };

// Opens `path`, creating it when missing, and locks it. On success the call that unlocks and
// closes it, to be made once.
std::expected<std::function<void()>, LockRefused> LockWholeFile(const std::string& path);

}  // namespace tarnwick::desktop
