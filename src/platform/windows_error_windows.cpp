#include "platform/windows_error.h"

#include "base/text.h"
#include "platform/wide_text.h"
#include "platform/win32.h"

namespace tarnwick::platform {

std::string WindowsErrorText(std::uint32_t code) {
  // A call that failed without setting a code would otherwise read "the operation completed
  // successfully".
  if (code == 0) return "failed without an error code";
  wchar_t buf[512] = {};
  const DWORD n =
      ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                       buf, static_cast<DWORD>(std::size(buf)), nullptr);
  std::string message = Narrow(std::wstring_view(buf, n));
  // The texts end in ".\r\n".
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  if (message.empty()) return "error " + std::to_string(code);
  return text::LowerFirst(std::move(message));
}

std::string LastWindowsErrorText() { return WindowsErrorText(::GetLastError()); }

}  // namespace tarnwick::platform
