#include "platform/win32.h"
// After windows.h, which they need.
#include <objbase.h>
#include <shellapi.h>

#include "desktop/app_window.h"
#include "platform/platform.h"
#include "platform/wide_text.h"
#include "process/process.h"

namespace tarnwick::desktop {
namespace {

// Only a web address goes to the shell: it would run a program named by any other text.
Result<void> OpenInDefaultBrowser(const std::string& url) {
  if (!url.starts_with("http://") && !url.starts_with("https://")) {
    return Fail(ErrorKind::Invalid, "not a web address: " + url);
  }
  // Shell extensions that handle the address may need COM on this thread.
  const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  const auto result = reinterpret_cast<INT_PTR>(::ShellExecuteW(
      nullptr, L"open", platform::Widen(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (SUCCEEDED(com)) ::CoUninitialize();
  // Values up to 32 are the shell's error codes.
  if (result <= 32)
    return Fail("the default browser could not be opened (" + std::to_string(result) + ")");
  return {};
}

}  // namespace

Launcher SystemLauncher() {
  Launcher l;
  l.environment = platform::Environment;
  l.locate = ExistingFile;
  l.start = process::StartDetached;
  l.open_default = OpenInDefaultBrowser;
  return l;
}

}  // namespace tarnwick::desktop
