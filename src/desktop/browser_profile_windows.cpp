#include "desktop/browser_profile.h"

#include "platform/wide_text.h"
#include "platform/win32.h"

namespace tarnwick::desktop {

// %LOCALAPPDATA%: the cache stays on this computer, never in a roaming profile.
Result<std::string> BrowserProfileDir(platform::System system) {
  if (system != platform::System::Windows)
    return Fail(ErrorKind::Invalid, "the app window's profile is only known for this system");
  const std::string local = platform::Environment("LOCALAPPDATA");
  if (local.empty()) return Fail(ErrorKind::NotFound, "%LOCALAPPDATA% is not defined");
  return local + "\\TarnwickAgent\\browser-profile";
}

// Chromium-family browsers on Windows hold "lockfile" in the profile open, shared with no one,
// while they run on it; a file left behind after a crash opens fine.
bool BrowserRunsOnProfile(const std::string& profile_dir) {
  const std::wstring path = platform::Widen(profile_dir + "\\lockfile");
  const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    ::CloseHandle(file);
    return false;
  }
  return ::GetLastError() == ERROR_SHARING_VIOLATION;
}

}  // namespace tarnwick::desktop
