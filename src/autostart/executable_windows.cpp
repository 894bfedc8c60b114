#include <string>

#include "autostart/login_item.h"
#include "platform/wide_text.h"
#include "platform/win32.h"
#include "platform/windows_error.h"

namespace tarnwick::autostart {

Result<std::string> ExecutablePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) {
      return Fail(ErrorKind::Io, "executable path: " + platform::LastWindowsErrorText());
    }
    // A path that did not fit is cut to the buffer's size: try again with more room.
    if (n < path.size()) {
      path.resize(n);
      return platform::Narrow(path);
    }
    path.resize(path.size() * 2);
  }
}

}  // namespace tarnwick::autostart
