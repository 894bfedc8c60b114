#include "desktop/whole_file_lock.h"
#include "platform/wide_text.h"
#include "platform/win32.h"

namespace tarnwick::desktop {

// LockFileEx in place of flock: the system drops the lock when the handle closes, and the handle
// is not inheritable, so a browser started later cannot keep it after the agent ends.
std::expected<std::function<void()>, LockRefused> LockWholeFile(const std::string& path) {
  const HANDLE file = ::CreateFileW(platform::Widen(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::unexpected(LockRefused::Failed);

  OVERLAPPED whole{};
  if (!::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                    MAXDWORD, &whole)) {
    const bool held_elsewhere = ::GetLastError() == ERROR_LOCK_VIOLATION;
    ::CloseHandle(file);
    return std::unexpected(held_elsewhere ? LockRefused::HeldElsewhere : LockRefused::Failed);
  }
  return [file] {
    OVERLAPPED range{};
    ::UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &range);
    ::CloseHandle(file);
  };
}

}  // namespace tarnwick::desktop
