#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
//
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "desktop/app_window.h"
#include "platform/wide_text.h"

namespace tarnwick::desktop {
namespace {

namespace fs = std::filesystem;

// The browsers are found through the environment and the files as Windows holds them: UTF-16,
// names in any language, values longer than a path.
TEST(WindowsLauncher, EnvironmentAndFilesInUtf16) {
  const Launcher launcher = SystemLauncher();
  const std::string local = "C:\\Users\\李伟\\AppData\\Local";
  ASSERT_TRUE(::SetEnvironmentVariableW(L"TARNWICK_TEST_FOLDER", platform::Widen(local).c_str()));
  EXPECT_EQ(launcher.environment("TARNWICK_TEST_FOLDER"), local);
  const std::string long_value = "C:\\" + std::string(700, 'x');
  ASSERT_TRUE(
      ::SetEnvironmentVariableW(L"TARNWICK_TEST_FOLDER", platform::Widen(long_value).c_str()));
  EXPECT_EQ(launcher.environment("TARNWICK_TEST_FOLDER"), long_value);
  ASSERT_TRUE(::SetEnvironmentVariableW(L"TARNWICK_TEST_FOLDER", nullptr));
  EXPECT_EQ(launcher.environment("TARNWICK_TEST_FOLDER"), "");

  const fs::path folder = fs::temp_directory_path() /
                          fs::path(L"tarnwick 浏览器 " + std::to_wstring(::GetCurrentProcessId()));
  fs::create_directories(folder / L"Application");
  { std::ofstream(folder / L"Application" / L"msedge.exe") << "MZ"; }
  const std::string program = platform::Narrow((folder / L"Application" / L"msedge.exe").wstring());
  EXPECT_EQ(launcher.locate(program), program);
  EXPECT_EQ(launcher.locate(platform::Narrow((folder / L"Application").wstring())), std::nullopt)
      << "a folder is no program";
  EXPECT_EQ(launcher.locate(platform::Narrow((folder / L"brave.exe").wstring())), std::nullopt);
  fs::remove_all(folder);
}

// The shell runs whatever it is given; the agent gives it web addresses only.
TEST(WindowsLauncher, DefaultBrowserTakesOnlyWebAddresses) {
  const Launcher launcher = SystemLauncher();
  for (const char* not_web :
       {"C:\\Windows\\notepad.exe", "file:///C:/Windows/notepad.exe", "notepad", ""}) {
    SCOPED_TRACE(not_web);
    const auto opened = launcher.open_default(not_web);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().kind, ErrorKind::Invalid);
  }
}

}  // namespace
}  // namespace tarnwick::desktop
