#include "platform/platform.h"

// clang-format off
#include "platform/win32.h"
#include <bcrypt.h>
#include <knownfolders.h>
#include <shlobj.h>
// clang-format on

#include <algorithm>
#include <ctime>

#include "platform/wide_text.h"

namespace tarnwick::platform {
namespace {

// "C:\..." or a UNC path "\\server\share\...": the only forms worth taking from the environment.
bool IsAbsolute(std::string_view path) {
  const auto separator = [](char c) { return c == '\\' || c == '/'; };
  if (path.size() >= 3 && path[1] == ':' && separator(path[2])) return true;
  return path.size() >= 2 && separator(path[0]) && separator(path[1]);
}

Result<std::string> KnownFolder(REFKNOWNFOLDERID id, std::string_view what) {
  PWSTR wide = nullptr;
  const HRESULT hr = ::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &wide);
  std::string path;
  if (SUCCEEDED(hr) && wide != nullptr) path = Narrow(wide);
  ::CoTaskMemFree(wide);
  if (path.empty()) return Fail(ErrorKind::NotFound, "the " + std::string(what) + " is not known");
  return path;
}

// The folder named by the variable when it holds an absolute path (tests and roaming setups set
// it), else the one the shell knows.
Result<std::string> FolderFrom(const std::string& variable, REFKNOWNFOLDERID id,
                               std::string_view what) {
  std::string value = Environment(variable);
  if (IsAbsolute(value)) return value;
  return KnownFolder(id, what);
}

}  // namespace

System Current() { return System::Windows; }
std::string_view OSName() { return "windows"; }

std::string Environment(const std::string& name) {
  const std::wstring wide_name = Widen(name);
  std::wstring value(256, L'\0');
  for (;;) {
    const DWORD n = ::GetEnvironmentVariableW(wide_name.c_str(), value.data(),
                                              static_cast<DWORD>(value.size()));
    if (n == 0) return "";
    // A value that did not fit reports the size it needs, its terminator included.
    if (n < value.size()) {
      value.resize(n);
      return Narrow(value);
    }
    value.resize(n);
  }
}

Result<std::string> HomeDir() {
  return FolderFrom("USERPROFILE", FOLDERID_Profile, "user's home folder");
}

Result<std::string> UserConfigDir() {
  return FolderFrom("APPDATA", FOLDERID_RoamingAppData, "application data folder");
}

std::string HostName() {
  wchar_t name[256] = {};
  DWORD size = static_cast<DWORD>(std::size(name));
  if (!::GetComputerNameExW(ComputerNameDnsHostname, name, &size)) return "";
  return Narrow(std::wstring_view(name, size));
}

std::tm LocalTime(std::time_t when) {
  std::tm local{};
  ::localtime_s(&local, &when);
  return local;
}

Result<void> RandomBytes(std::span<std::uint8_t> out) {
  // One call takes at most a ULONG of bytes.
  std::size_t done = 0;
  while (done < out.size()) {
    const auto chunk = static_cast<ULONG>(std::min<std::size_t>(out.size() - done, 1u << 30));
    const NTSTATUS status =
        ::BCryptGenRandom(nullptr, out.data() + done, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (!BCRYPT_SUCCESS(status)) {
      return Fail(ErrorKind::Io, "BCryptGenRandom failed with status " +
                                     std::to_string(static_cast<unsigned long>(status)));
    }
    done += chunk;
  }
  return {};
}

}  // namespace tarnwick::platform
