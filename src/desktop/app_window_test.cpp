#include "desktop/app_window.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>

#include "testing/scoped_env.h"
#include "testing/temp_dir.h"
#include "testing/wait.h"

namespace tarnwick::desktop {
namespace {

namespace fs = std::filesystem;
using platform::System;
using Args = std::vector<std::string>;

constexpr std::string_view kURL = "http://127.0.0.1:18321";
const std::string kChrome = "/Applications/Google Chrome.app/Contents/MacOS/Google Chrome";
const std::string kEdge = "/Applications/Microsoft Edge.app/Contents/MacOS/Microsoft Edge";
const std::string kBrave = "/Applications/Brave Browser.app/Contents/MacOS/Brave Browser";

struct Start {
  std::string program;
  Args args;
  friend bool operator==(const Start&, const Start&) = default;
};

// A launcher over a pretend machine: which candidates are installed, which of them fail to start.
struct FakeMachine {
  std::set<std::string> installed;
  std::set<std::string> broken;
  std::vector<Start> starts;

  Launcher MakeLauncher() {
    return {[this](const std::string& c) -> std::optional<std::string> {
              if (!installed.contains(c)) return std::nullopt;
              return c.front() == '/' ? c : "/usr/bin/" + c;
            },
            [this](const std::string& program, const Args& args) -> Result<void> {
              starts.push_back({program, args});
              if (broken.contains(program)) return Fail("exec format error");
              return {};
            }};
  }
};

constexpr std::string_view kProfile = "/home/u/.cache/TarnwickAgent/browser-profile";
const Args kAppArgs = {"--app=http://127.0.0.1:18321", "--window-size=1020,780",
                       "--user-data-dir=/home/u/.cache/TarnwickAgent/browser-profile",
                       "--class=app.brellum.tarnwick-agent"};

TEST(OpenAppWindow, CandidateOrderAndFallback) {
  struct Case {
    const char* name;
    System system;
    std::set<std::string> installed, broken;
    std::string_view url;
    std::vector<Start> want;
  } const cases[] = {
      {"macOS: Chrome first",
       System::Darwin,
       {kChrome, kEdge, kBrave},
       {},
       kURL,
       {{kChrome, kAppArgs}}},
      {"macOS: Edge when Chrome is missing",
       System::Darwin,
       {kEdge, kBrave},
       {},
       kURL,
       {{kEdge, kAppArgs}}},
      {"macOS: a browser that cannot start falls through",
       System::Darwin,
       {kChrome, kBrave},
       {kChrome},
       kURL,
       {{kChrome, kAppArgs}, {kBrave, kAppArgs}}},
      {"macOS: none installed opens the URL",
       System::Darwin,
       {},
       {},
       kURL,
       {{"open", {"http://127.0.0.1:18321"}}}},
      {"macOS: all broken still ends with open",
       System::Darwin,
       {kChrome, kEdge, kBrave},
       {kChrome, kEdge, kBrave},
       kURL,
       {{kChrome, kAppArgs},
        {kEdge, kAppArgs},
        {kBrave, kAppArgs},
        {"open", {"http://127.0.0.1:18321"}}}},
      {"macOS: empty URL does nothing", System::Darwin, {kChrome}, {}, "", {}},
      {"Linux: google-chrome first",
       System::Linux,
       {"google-chrome", "chromium", "chromium-browser"},
       {},
       kURL,
       {{"/usr/bin/google-chrome", kAppArgs}}},
      {"Linux: order after Chrome",
       System::Linux,
       {"chromium-browser", "brave-browser", "microsoft-edge", "google-chrome-stable"},
       {"/usr/bin/google-chrome-stable", "/usr/bin/microsoft-edge"},
       kURL,
       {{"/usr/bin/google-chrome-stable", kAppArgs},
        {"/usr/bin/microsoft-edge", kAppArgs},
        {"/usr/bin/brave-browser", kAppArgs}}},
      {"Linux: only chromium",
       System::Linux,
       {"chromium"},
       {},
       kURL,
       {{"/usr/bin/chromium", kAppArgs}}},
      {"Linux: none installed runs xdg-open",
       System::Linux,
       {},
       {},
       kURL,
       {{"xdg-open", {"http://127.0.0.1:18321"}}}},
      {"failing opener is ignored",
       System::Linux,
       {},
       {"xdg-open"},
       kURL,
       {{"xdg-open", {"http://127.0.0.1:18321"}}}},
      {"Linux: empty URL does nothing", System::Linux, {"chromium"}, {}, "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeMachine m{c.installed, c.broken, {}};
    OpenAppWindowWith(c.system, c.url, kProfile, m.MakeLauncher());
    EXPECT_EQ(m.starts, c.want);
  }
}

// The caller tells the shop owner when nothing could be started; a started opener counts.
TEST(OpenAppWindow, ReportsWhetherAnythingStarted) {
  FakeMachine none{{}, {"xdg-open"}, {}};
  EXPECT_FALSE(OpenAppWindowWith(System::Linux, kURL, kProfile, none.MakeLauncher()));
  FakeMachine opener{{}, {}, {}};
  EXPECT_TRUE(OpenAppWindowWith(System::Linux, kURL, kProfile, opener.MakeLauncher()));
  // Without a known profile the browser still opens, on its own default profile.
  FakeMachine chromium{{"chromium"}, {}, {}};
  EXPECT_TRUE(OpenAppWindowWith(System::Linux, kURL, "", chromium.MakeLauncher()));
  ASSERT_EQ(chromium.starts.size(), 1u);
  EXPECT_EQ(chromium.starts[0].args, (Args{"--app=http://127.0.0.1:18321", "--window-size=1020,780",
                                           "--class=app.brellum.tarnwick-agent"}));
}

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
    if (!testing::WaitUntil([&] { return fs::exists(p); }, std::chrono::seconds(3))) {
      return std::nullopt;
    }
    std::ifstream in(p);
    Args lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  const testing::TempDir tmp_{"tarnwick-browsers"};
  const fs::path dir_ = tmp_.Path();
  testing::ScopedEnv env_;
};

TEST_F(AppWindowOnPath, StartsTheFirstBrowserFoundOnPath) {
  FakeProgram("chromium");
  FakeProgram("chromium-browser");
  FakeProgram("xdg-open");
  FakeProgram("google-chrome-stable", /*executable=*/false);  // present but not runnable
  EXPECT_TRUE(OpenAppWindow(kURL));
  const auto got = Recorded("chromium");
  ASSERT_TRUE(got);
  const fs::path profile = dir_ / "cache/TarnwickAgent/browser-profile";
  EXPECT_EQ(*got, (Args{(dir_ / "bin/chromium").string(), "--app=http://127.0.0.1:18321",
                        "--window-size=1020,780", "--user-data-dir=" + profile.string(),
                        "--class=app.brellum.tarnwick-agent"}));
  EXPECT_EQ(fs::status(profile).permissions(), fs::perms::owner_all) << "holds the session";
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
