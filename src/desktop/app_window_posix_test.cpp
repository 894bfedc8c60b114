/*
 * Runs OpenAppWindow with the real system launcher against fake browsers, which are shell scripts
 * in a temporary folder on PATH. The fixture redirects PATH, HOME and the cache folder, each
 * script writes the arguments it got to a file, and the tests wait for that file because the start
 * is detached.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "desktop/app_window.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"
#include "testing/wait.h"

namespace tarnwick::desktop {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

constexpr std::string_view kURL = "http://127.0.0.1:18321";

// Fake browsers on a temporary PATH: shell scripts that only record their arguments.
class AppWindowOnPath : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "bin");
    // Only our folder (and entries that must be skipped), so no real browser can be found.
    env_.Set("PATH", "relative-dir::" + (dir_ / "bin").string());
    env_.Set("HOME", dir_.string());
    env_.Set("XDG_CACHE_HOME", (dir_ / "cache").string());
  }
  // The script sets its own PATH since the one it inherits holds no system folders and mv would
  // not be found. It writes to a temporary name and renames it at the end, so a waiting test never
  // reads a half-written list. The first line is $0, the path the script was started by.
  void FakeProgram(const std::string& name, bool executable = true) {
    const fs::path p = dir_ / "bin" / name;
    std::ofstream(p) << "#!/bin/sh\nPATH=/usr/bin:/bin\nfor a in \"$0\" \"$@\"; do printf '%s\\n' "
                        "\"$a\"; done > "
                     << (dir_ / (name + ".args.tmp")).string() << "\nmv "
                     << (dir_ / (name + ".args.tmp")).string() << " "
                     << (dir_ / (name + ".args")).string() << "\n";
    ::chmod(p.c_str(), executable ? 0755 : 0644);
  }
  // The recorded argument lines of a fake program, waiting (bounded) for the detached start.
  std::optional<Args> Recorded(const std::string& name) {
    const fs::path p = dir_ / (name + ".args");
    // A program that was never started runs into the time limit and gives no value, which the
    // tests' ASSERT_TRUE turns into a failure.
    if (!testing::WaitUntil([&] { return fs::exists(p); }, std::chrono::seconds(3))) {
      return std::nullopt;
    }
    std::ifstream in(p);
    Args lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // Declared before dir_, which is initialized from it.
  const testing::TempDir tmp_{"tarnwick-browsers"};
  const fs::path dir_ = tmp_.Path();
  testing::ScopedEnv env_;
};

TEST_F(AppWindowOnPath, StartsTheFirstBrowserFoundOnPath) {
  FakeProgram("chromium");
  FakeProgram("chromium-browser");
  FakeProgram("xdg-open");
  // This name comes before chromium in the candidate order, so it would win if the PATH search
  // ignored the execute permission.
  FakeProgram("google-chrome-stable", /*executable=*/false);  // present but not runnable
  EXPECT_TRUE(OpenAppWindow(kURL));
  const auto got = Recorded("chromium");
  ASSERT_TRUE(got);
  const fs::path profile = dir_ / "cache/TarnwickAgent/browser-profile";
  EXPECT_EQ(*got, (Args{(dir_ / "bin/chromium").string(), "--app=http://127.0.0.1:18321",
                        "--window-size=1020,780", "--user-data-dir=" + profile.string(),
                        "--class=app.brellum.tarnwick-agent"}));
  EXPECT_EQ(fs::status(profile).permissions(), fs::perms::owner_all) << "holds the session";
  // The search stops at the first successful start, so neither the later candidate nor the opener
  // may have left a record.
  EXPECT_FALSE(fs::exists(dir_ / "chromium-browser.args"));
  EXPECT_FALSE(fs::exists(dir_ / "xdg-open.args"));
}

TEST_F(AppWindowOnPath, NoBrowserRunsXdgOpen) {
  FakeProgram("xdg-open");
  OpenAppWindow(kURL);
  const auto got = Recorded("xdg-open");
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, (Args{(dir_ / "bin/xdg-open").string(), "http://127.0.0.1:18321"}));
}

}  // namespace
}  // namespace tarnwick::desktop
