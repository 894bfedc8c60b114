#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
// After windows.h, which they need.
#include <objbase.h>
#include <shellapi.h>

#include "desktop/app_window.h"
#include "platform/wide_text.h"
#include "process/process.h"

namespace tarnwick::desktop {
namespace {

// Windows keeps its environment as UTF-16; the C library's copy is in the ANSI code page.
std::string EnvironmentValue(const std::string& name) {
  const std::wstring wide_name = platform::Widen(name);
  std::wstring value(MAX_PATH, L'\0');
  while (true) {
    const DWORD n = ::GetEnvironmentVariableW(wide_name.c_str(), value.data(),
                                              static_cast<DWORD>(value.size()));
    if (n == 0) return std::string();
    if (n < value.size()) {
      value.resize(n);
      return platform::Narrow(value);
    }
    value.resize(n);  // n counts the terminating null when the buffer was too small
  }
}

std::optional<std::string> ExistingFile(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(platform::Widen(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return std::nullopt;
  }
  return path;
}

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
  l.environment = EnvironmentValue;
  l.locate = ExistingFile;
  l.start = process::StartDetached;
  l.open_default = OpenInDefaultBrowser;
  return l;
}

}  // namespace tarnwick::desktop
