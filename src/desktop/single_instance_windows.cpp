#include "desktop/single_instance.h"

#include <atomic>
#include <memory>
#include <string>

#include "files/files.h"
#include "platform/wide_text.h"
#include "platform/win32.h"

namespace tarnwick::desktop {
namespace {

constexpr std::string_view kLockFile = "agent.lock";

SingleInstance Unprotected() {
  return {[] {}, false};
}

}  // namespace

// LockFileEx in place of flock: the system drops the lock when the handle closes, and the handle
// is not inheritable, so a browser started later cannot keep it after the agent ends.
SingleInstance AcquireSingleInstance(std::string_view folder) {
  if (folder.empty()) return Unprotected();
  const std::string dir(folder);
  if (!files::MakeDirs(dir, 0700)) return Unprotected();

  const std::wstring path = platform::Widen(dir + "\\" + std::string(kLockFile));
  const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Unprotected();

  OVERLAPPED whole{};
  if (!::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                    MAXDWORD, &whole)) {
    const bool held_elsewhere = ::GetLastError() == ERROR_LOCK_VIOLATION;
    ::CloseHandle(file);
    if (held_elsewhere) return {[] {}, true};
    return Unprotected();
  }

  auto held = std::make_shared<std::atomic<HANDLE>>(file);
  return {[held] {
            const HANDLE f = held->exchange(nullptr);
            if (f == nullptr) return;
            OVERLAPPED range{};
            ::UnlockFileEx(f, 0, MAXDWORD, MAXDWORD, &range);
            ::CloseHandle(f);
          },
          false};
}

}  // namespace tarnwick::desktop
