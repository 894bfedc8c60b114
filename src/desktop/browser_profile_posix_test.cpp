/*
 * Checks the profile path for each system under a set environment, and the lock check against real
 * symbolic links and process ids. Both tests walk a table of cases and name the current one in any
 * failure.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "desktop/browser_profile.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace tarnwick::desktop {
namespace {

namespace fs = std::filesystem;
using platform::System;

TEST(BrowserProfileDir, InTheUsersCacheFolder) {
  struct Case {
    const char* name;
    System system;
    const char* xdg_cache;  // nullptr: unset
    std::string want;
  } const cases[] = {
      {"Linux: XDG_CACHE_HOME", System::Linux, "/x/cache",
       "/x/cache/TarnwickAgent/browser-profile"},
      {"Linux: a relative XDG_CACHE_HOME is ignored", System::Linux, "rel",
       "/home/u/.cache/TarnwickAgent/browser-profile"},
      {"Linux: ~/.cache", System::Linux, nullptr, "/home/u/.cache/TarnwickAgent/browser-profile"},
      {"macOS", System::Darwin, "/x/cache", "/home/u/Library/Caches/TarnwickAgent/browser-profile"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScopedEnv env;
    env.Set("HOME", "/home/u");
    if (c.xdg_cache == nullptr) {
      // The machine running the test may define it, which would hide the ~/.cache fallback.
      env.Unset("XDG_CACHE_HOME");
    } else {
      env.Set("XDG_CACHE_HOME", c.xdg_cache);
    }
    auto dir = BrowserProfileDir(c.system);
    ASSERT_TRUE(dir) << dir.error().message;
    EXPECT_EQ(*dir, c.want);
  }
}

// A process id that no longer runs: a child that has ended and been reaped.
pid_t EndedPid() {
  const pid_t pid = ::fork();
  // _exit skips the exit handlers and buffered output the child copied from the test process.
  if (pid == 0) ::_exit(0);
  // Until it is waited for, an ended child stays a zombie, and kill(pid, 0) still succeeds on it.
  int status = 0;
  ::waitpid(pid, &status, 0);
  return pid;
}

// The test's own id stands for a live browser. It also appears under a foreign host name, so that
// case can fail on the host alone.
TEST(BrowserRunsOnProfile, OnlyALiveBrowserOnThisComputer) {
  const testing::TempDir dir{"tarnwick-profile"};
  const std::string host = platform::HostName();
  ASSERT_FALSE(host.empty());
  struct Case {
    const char* name;
    std::string link;  // empty: no SingletonLock
    bool want;
  } const cases[] = {
      {"no lock", "", false},
      {"a running process", host + "-" + std::to_string(::getpid()), true},
      {"the process ended", host + "-" + std::to_string(EndedPid()), false},
      {"another computer", "elsewhere-" + std::to_string(::getpid()), false},
      {"not a process id", host + "-12x", false},
      {"no process id", host, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path lock = dir.Path() / "SingletonLock";
    // Creating a link fails where one exists, so the previous case's goes first. remove() takes
    // away the link itself, though its target names no file, and accepts that there is none.
    fs::remove(lock);
    if (!c.link.empty()) fs::create_symlink(c.link, lock);
    EXPECT_EQ(BrowserRunsOnProfile(dir.Str()), c.want);
  }
}

}  // namespace
}  // namespace tarnwick::desktop
