#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "autostart/autostart.h"
#include "autostart/login_item.h"
#include "testing/files.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace tarnwick::autostart {
namespace {

namespace fs = std::filesystem;
using platform::System;

using testing::ModeOf;
using testing::ReadFile;

// A temporary HOME and XDG_CONFIG_HOME, restored afterwards.
class LoginItemFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root_ / "home");
    // Tests change both variables directly with setenv and unsetenv, so both names pass through
    // env_ first to be put back at the end.
    env_.Set("HOME", (root_ / "home").string()).Unset("XDG_CONFIG_HOME");
  }
  // The path is captured by value because the returned function outlives the reference it was
  // given.
  static std::function<Result<std::string>()> Exe(const std::string& path) {
    return [path] { return Result<std::string>(path); };
  }

  // Declared before root_, which is initialised from it.
  const testing::TempDir tmp_{"tarnwick-autostart"};
  const fs::path root_ = tmp_.Path();
  testing::ScopedEnv env_;
};

TEST_F(LoginItemFiles, Locations) {
  EXPECT_EQ(*LoginItemPath(System::Darwin),
            (root_ / "home/Library/LaunchAgents/app.brellum.tarnwick-agent.plist").string());
  EXPECT_EQ(*LoginItemPath(System::Linux),
            (root_ / "home/.config/autostart/app.brellum.tarnwick-agent.desktop").string());
  ::setenv("XDG_CONFIG_HOME", (root_ / "xdg").c_str(), 1);
  EXPECT_EQ(*LoginItemPath(System::Linux),
            (root_ / "xdg/autostart/app.brellum.tarnwick-agent.desktop").string());
  ::setenv("XDG_CONFIG_HOME", "relative/dir", 1);  // invalid: ignored
  // A value that does not begin with "/" counts as unset, so the path falls back to ~/.config.
  EXPECT_EQ(*LoginItemPath(System::Linux),
            (root_ / "home/.config/autostart/app.brellum.tarnwick-agent.desktop").string());
  ::unsetenv("HOME");
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_FALSE(LoginItemPath(System::Darwin));
  EXPECT_FALSE(SetEnabledFor(System::Darwin, true, Exe("/x")));
  // Disabling fails too: the file's path is worked out before the enabled flag is looked at.
  EXPECT_FALSE(SetEnabledFor(System::Linux, false, Exe("/x")));
}

TEST_F(LoginItemFiles, EnableTwiceDisableTwiceBothSystems) {
  for (System system : {System::Darwin, System::Linux}) {
    SCOPED_TRACE(system == System::Darwin ? "darwin" : "linux");
    const fs::path file = *LoginItemPath(system);
    ASSERT_FALSE(fs::exists(file.parent_path())) << "folder must be created by enabling";
    // The modes do not depend on the umask the agent was started with.
    const mode_t old_mask = ::umask(077);
    // Under umask 077 a plain create would leave 0600 for the file and 0700 for the folder, not
    // the 0644 and 0755 expected below.
    ASSERT_TRUE(SetEnabledFor(system, true, Exe("/opt/a&b/agent")));
    ASSERT_TRUE(SetEnabledFor(system, true, Exe("/opt/a&b/agent")));
    ::umask(old_mask);
    EXPECT_EQ(ReadFile(file), LoginItemContent(system, "/opt/a&b/agent"));
    EXPECT_EQ(ModeOf(file), 0644u);
    EXPECT_EQ(ModeOf(file.parent_path()), 0755u);
    EXPECT_EQ(fs::directory_iterator(file.parent_path())->path(), file);  // exactly one file
    ASSERT_TRUE(SetEnabledFor(system, false, Exe("/unused")));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(SetEnabledFor(system, false, Exe("/unused"))) << "missing file is success";
  }
}

TEST_F(LoginItemFiles, FolderModeAndErrors) {
  ASSERT_TRUE(SetEnabledFor(System::Linux, true, Exe("/a")));
  const fs::path file = *LoginItemPath(System::Linux);
  EXPECT_EQ(ModeOf(file.parent_path()), 0755u);
  EXPECT_EQ(ModeOf(file.parent_path().parent_path()), 0755u);

  // The executable lookup failing is returned unchanged and writes nothing.
  fs::remove(file);
  // The lookup runs after the path is known but before any folder or file is made.
  const auto no_exe =
      SetEnabledFor(System::Linux, true, [] { return Result<std::string>(Fail("no executable")); });
  ASSERT_FALSE(no_exe);
  EXPECT_EQ(no_exe.error().message, "no executable");
  EXPECT_FALSE(fs::exists(file));

  // A file where the folder should be.
  fs::remove_all(root_ / "home/Library");
  std::ofstream(root_ / "home/Library") << "x";
  const auto blocked = SetEnabledFor(System::Darwin, true, Exe("/a"));
  ASSERT_FALSE(blocked);
  // The error names the component that blocks the way, not the LaunchAgents folder below it.
  EXPECT_EQ(blocked.error().message,
            "mkdir " + (root_ / "home/Library").string() + ": not a directory");
}

// The settings page reports a missing home folder differently from a folder it may not write.
TEST_F(LoginItemFiles, FailuresCarryAKind) {
  std::ofstream(root_ / "home/Library") << "x";  // a file where the folder should be
  const auto blocked = SetEnabledFor(System::Darwin, true, Exe("/a"));
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().kind, ErrorKind::Io) << blocked.error().message;

  const auto lookup = SetEnabledFor(
      System::Linux, true, [] { return Result<std::string>(Fail(ErrorKind::NotFound, "gone")); });
  ASSERT_FALSE(lookup);
  EXPECT_EQ(lookup.error().kind, ErrorKind::NotFound);

  ::unsetenv("HOME");
  for (const System system : {System::Darwin, System::Linux}) {
    // On macOS the file at home/Library still stands, but the missing home is found first, so the
    // kind is NotFound rather than Io.
    const auto no_home = SetEnabledFor(system, true, Exe("/a"));
    ASSERT_FALSE(no_home);
    EXPECT_EQ(no_home.error().kind, ErrorKind::NotFound) << no_home.error().message;
  }
}

TEST_F(LoginItemFiles, SymlinkedExecutableIsResolved) {
  fs::create_directories(root_ / "real dir");
  std::ofstream(root_ / "real dir/agent") << "#!/bin/sh\n";
  fs::create_symlink(root_ / "real dir/agent", root_ / "link");
  const std::string resolved = ResolvedPath((root_ / "link").string());
  // Both sides are canonical, since the temporary folder may itself lie behind a link.
  EXPECT_EQ(resolved, fs::canonical(root_ / "real dir/agent").string());
  EXPECT_EQ(ResolvedPath("/nonexistent/tarnwick"), "/nonexistent/tarnwick");
  ASSERT_TRUE(SetEnabledFor(System::Linux, true, Exe(resolved)));
  EXPECT_EQ(ReadFile(*LoginItemPath(System::Linux)), DesktopEntry(resolved));
}

TEST_F(LoginItemFiles, SetEnabledUsesTheRunningExecutable) {
  const auto self = ExecutablePath();
  ASSERT_TRUE(self);
  // On Linux this link leads to the running program, here the test binary.
  EXPECT_EQ(*self, fs::canonical("/proc/self/exe").string());
  ASSERT_TRUE(SetEnabled(true));
  EXPECT_EQ(ReadFile(*LoginItemPath(platform::Current())),
            LoginItemContent(platform::Current(), *self));
  ASSERT_TRUE(SetEnabled(false));
  EXPECT_FALSE(fs::exists(*LoginItemPath(platform::Current())));
}

}  // namespace
}  // namespace tarnwick::autostart
