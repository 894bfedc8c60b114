#include <random>

#include "platform/wide_text.h"
#include "platform/win32.h"
#include "platform/windows_error.h"
#include "testing/temp_dir_system.h"

namespace tarnwick::testing {

// The folder takes the access list of the user's own temporary folder, which only the user and
// the system may read. CreateDirectoryW fails on a name already taken, so a race picks another.
std::filesystem::path MakePrivateFolder(const std::filesystem::path& base,
                                        const std::string& prefix, std::string& why) {
  constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::mt19937 pick{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = prefix + "-";
    for (int i = 0; i < 6; ++i)
      name += kLetters[std::uniform_int_distribution<std::size_t>(0, kLetters.size() - 1)(pick)];
    const std::filesystem::path path = base / platform::Widen(name);
    if (::CreateDirectoryW(path.c_str(), nullptr)) return path;
    if (::GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  why = platform::LastWindowsErrorText();
  return {};
}

}  // namespace tarnwick::testing
