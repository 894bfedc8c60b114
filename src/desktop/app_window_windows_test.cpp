#include "platform/win32.h"
//
#include <gtest/gtest.h>

#include <string>

#include "desktop/app_window.h"

namespace tarnwick::desktop {
namespace {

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
