/*
 * Prepares the folder, takes the file lock through LockWholeFile and wraps its unlock in a release
 * that may be copied and repeated.
 */
#include "desktop/single_instance.h"

#include <atomic>
#include <memory>
#include <string>
#include <utility>

#include "desktop/whole_file_lock.h"
#include "files/files.h"

namespace tarnwick::desktop {
namespace {

constexpr std::string_view kLockFile = "agent.lock";
constexpr mode_t kFolderMode = 0755;

SingleInstance Unprotected() {
  return {[] {}, false};
}

// Shared by all copies of one release function. Destroying it does not unlock: without a release
// the lock lasts until the process ends.
struct HeldLock {
  explicit HeldLock(std::function<void()> unlock_once) : unlock(std::move(unlock_once)) {}
  std::function<void()> unlock;
  // Lets one call through, even from two threads: a second unlock would close a handle number that
  // may have been reused.
  std::atomic<bool> released{false};
};

}  // namespace

SingleInstance AcquireSingleInstance(std::string_view folder) {
  if (folder.empty()) return Unprotected();
  const std::string dir(folder);
  if (!files::MakeDirs(dir, kFolderMode)) return Unprotected();

  const char separator = files::NativePathStyle() == files::PathStyle::Windows ? '\\' : '/';
  auto unlock = LockWholeFile(dir + separator + std::string(kLockFile));
  if (!unlock) return {[] {}, unlock.error() == LockRefused::HeldElsewhere};

  auto held = std::make_shared<HeldLock>(std::move(*unlock));
  return {[held] {
            if (!held->released.exchange(true)) held->unlock();
          },
          false};
}

}  // namespace tarnwick::desktop
