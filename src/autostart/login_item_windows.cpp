/*
 * Keeps the login item as a text value under HKEY_CURRENT_USER. UserRegistryKey binds a key path
 * into read, write and remove callbacks; each opens the key anew with only the access right it
 * needs and closes it on return. SetEnabled passes the callbacks for the Run key to
 * SetRunValueFor. A missing key or value reads as no value and counts as success on removal, while
 * other registry failures become Io errors that name the key.
 */
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include "autostart/login_item.h"

#include <windows.h>

#include <memory>
#include <type_traits>

#include "autostart/autostart.h"
#include "platform/wide_text.h"
#include "platform/windows_error.h"

namespace tarnwick::autostart {
namespace {

// HKEY is itself a pointer type, so unique_ptr can own it once the pointer is stripped from its
// element type.
struct KeyCloser {
  void operator()(HKEY key) const { ::RegCloseKey(key); }
};
using OpenKey = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser>;

// Takes the status that the registry functions return directly; they do not report through
// GetLastError.
std::unexpected<Error> RegistryFailure(const std::string& path, LSTATUS status) {
  return Fail(ErrorKind::Io, "registry key HKCU\\" + path + ": " +
                                 platform::WindowsErrorText(static_cast<std::uint32_t>(status)));
}

// Gives no value in three cases: the key is missing, the value is missing, or its type is not
// text.
Result<std::optional<std::string>> ReadText(const std::string& path, std::string_view name) {
  HKEY raw = nullptr;
  LSTATUS status =
      ::RegOpenKeyExW(HKEY_CURRENT_USER, platform::Widen(path).c_str(), 0, KEY_QUERY_VALUE, &raw);
  if (status == ERROR_FILE_NOT_FOUND) return std::nullopt;
  if (status != ERROR_SUCCESS) return RegistryFailure(path, status);
  const OpenKey key(raw);
  const std::wstring wide_name = platform::Widen(name);
  DWORD type = 0;
  DWORD bytes = 0;
  std::wstring value;
  // The first call asks for the size; the value may grow in between, so ask again then.
  do {
    // The first pass has room for one character. If that is too small, `bytes` comes back as the
    // size needed and the next pass allocates it. The extra character also covers an odd size: 21
    // bytes give 10 + 1 characters, or 22 bytes.
    value.resize(bytes / sizeof(wchar_t) + 1);
    // `bytes` goes in as the capacity and comes out as the stored size, so it must be set again
    // before each query.
    bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    status = ::RegQueryValueExW(key.get(), wide_name.c_str(), nullptr, &type,
                                reinterpret_cast<BYTE*>(value.data()), &bytes);
  } while (status == ERROR_MORE_DATA);
  if (status == ERROR_FILE_NOT_FOUND) return std::nullopt;
  if (status != ERROR_SUCCESS) return RegistryFailure(path, status);
  // An expandable string is returned as stored, with its %NAME% parts not replaced.
  if (type != REG_SZ && type != REG_EXPAND_SZ) return std::nullopt;
  // The stored text may or may not end with its terminating null.
  value.resize(bytes / sizeof(wchar_t));
  while (!value.empty() && value.back() == L'\0') value.pop_back();
  return platform::Narrow(value);
}

Result<void> WriteText(const std::string& path, std::string_view name, std::string_view text) {
  HKEY raw = nullptr;
  LSTATUS status =
      ::RegCreateKeyExW(HKEY_CURRENT_USER, platform::Widen(path).c_str(), 0, nullptr,
                        REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &raw, nullptr);
  if (status != ERROR_SUCCESS) return RegistryFailure(path, status);
  const OpenKey key(raw);
  const std::wstring wide = platform::Widen(text);
  // The size is in bytes and includes the terminating null: two characters take 6 bytes.
  status = ::RegSetValueExW(key.get(), platform::Widen(name).c_str(), 0, REG_SZ,
                            reinterpret_cast<const BYTE*>(wide.c_str()),
                            static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
  if (status != ERROR_SUCCESS) return RegistryFailure(path, status);
  return {};
}

Result<void> RemoveValue(const std::string& path, std::string_view name) {
  HKEY raw = nullptr;
  LSTATUS status =
      ::RegOpenKeyExW(HKEY_CURRENT_USER, platform::Widen(path).c_str(), 0, KEY_SET_VALUE, &raw);
  if (status == ERROR_FILE_NOT_FOUND) return {};
  if (status != ERROR_SUCCESS) return RegistryFailure(path, status);
  const OpenKey key(raw);
  status = ::RegDeleteValueW(key.get(), platform::Widen(name).c_str());
  if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
    return RegistryFailure(path, status);
  }
  return {};
}

}  // namespace

// Each callback owns a copy of the path, and no handle stays open between calls.
RegistryKey UserRegistryKey(std::string path) {
  return {
      [path](std::string_view name) { return ReadText(path, name); },
      [path](std::string_view name, std::string_view text) { return WriteText(path, name, text); },
      [path](std::string_view name) { return RemoveValue(path, name); }};
}

Result<void> SetEnabled(bool enabled) {
  return SetRunValueFor(UserRegistryKey(std::string(kRunKey)), enabled, ExecutablePath);
}

}  // namespace tarnwick::autostart
