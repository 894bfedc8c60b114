/*
 * Tests the choice of browser without starting anything. FakeMachine supplies a Launcher whose
 * functions read sets and a map and write each start attempt to a list, and the tests compare that
 * list, the candidate order or the returned result with what they expect. The cases are tables, so
 * a new situation is usually one more row.
 */
#include "desktop/app_window.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>

namespace tarnwick::desktop {
namespace {

using platform::System;
using Args = std::vector<std::string>;

constexpr std::string_view kURL = "http://127.0.0.1:18321";
// These paths must match the ones in BrowserCandidates character for character, since the pretend
// machine looks candidates up by their full text.
const std::string kChrome = "/Applications/Google Chrome.app/Contents/MacOS/Google Chrome";
const std::string kEdge = "/Applications/Microsoft Edge.app/Contents/MacOS/Microsoft Edge";
const std::string kBrave = "/Applications/Brave Browser.app/Contents/MacOS/Brave Browser";

// One attempt to start a program, whether it succeeded or not.
struct Start {
  std::string program;
  Args args;
  friend bool operator==(const Start&, const Start&) = default;
};

// Stands in the program field when the default browser was asked for, so such an attempt is
// recorded, and can be made to fail, like any other.
const std::string kDefaultBrowser = "(default browser)";
const std::map<std::string, std::string> kWindowsEnv = {
    {"LOCALAPPDATA", "C:\\Users\\Li Wei\\AppData\\Local"},
    {"ProgramFiles", "C:\\Program Files"},
    {"ProgramFiles(x86)", "C:\\Program Files (x86)"},
};

// A launcher over a pretend machine: its environment, which candidates are installed, which of
// them fail to start. Program names are found in /usr/bin; paths are taken as they are.
struct FakeMachine {
  // Holds candidates as BrowserCandidates spells them, for example "chromium".
  std::set<std::string> installed;
  // Holds programs as locate returns them, so on Linux an entry needs the folder:
  // "/usr/bin/microsoft-edge", not "microsoft-edge".
  std::set<std::string> broken;
  std::vector<Start> starts;
  std::map<std::string, std::string> env = kWindowsEnv;

  // The attempt is noted before the failure is decided, so a broken browser still shows up in
  // starts and the tests can see the fall through to the next one.
  Result<void> Record(const std::string& program, const Args& args) {
    starts.push_back({program, args});
    if (broken.contains(program)) return Fail("exec format error");
    return {};
  }
  // The functions keep a pointer to this machine and write to its starts, so the machine must
  // outlive the launcher. Their order follows the fields of Launcher: environment, locate, start,
  // open_default.
  Launcher MakeLauncher() {
    return {[this](const std::string& name) {
              const auto it = env.find(name);
              return it == env.end() ? std::string() : it->second;
            },
            [this](const std::string& c) -> std::optional<std::string> {
              if (!installed.contains(c)) return std::nullopt;
              // A name without any slash is treated as found on PATH, so "chromium" becomes
              // "/usr/bin/chromium"; macOS and Windows candidates contain separators and pass
              // unchanged.
              return c.find_first_of("/\\") == std::string::npos ? "/usr/bin/" + c : c;
            },
            [this](const std::string& program, const Args& args) { return Record(program, args); },
            [this](const std::string& url) { return Record(kDefaultBrowser, {url}); }};
  }
};

constexpr std::string_view kProfile = "/home/u/.cache/TarnwickAgent/browser-profile";
const Args kAppArgs = {"--app=http://127.0.0.1:18321", "--window-size=1020,780",
                       "--user-data-dir=/home/u/.cache/TarnwickAgent/browser-profile",
                       "--class=app.brellum.tarnwick-agent"};
// Windows gives windows no class.
const Args kWindowsAppArgs = {"--app=http://127.0.0.1:18321", "--window-size=1020,780",
                              "--user-data-dir=/home/u/.cache/TarnwickAgent/browser-profile"};
// The paths below are joined from the folders in kWindowsEnv and the program paths in
// BrowserCandidates; a change to either has to be repeated here.
const std::string kEdgeX86 = "C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe";
const std::string kUserChrome =
    "C:\\Users\\Li Wei\\AppData\\Local\\Google\\Chrome\\Application\\chrome.exe";
const std::string kChromeX64 = "C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe";
const std::string kUserBrave =
    "C:\\Users\\Li Wei\\AppData\\Local\\BraveSoftware\\Brave-Browser\\Application\\brave.exe";

TEST(OpenAppWindow, CandidateOrderAndFallback) {
  struct Case {
    const char* name;
    System system;
    std::set<std::string> installed, broken;
    std::string_view url;
    // Every expected attempt in order, the failed ones included. With Chrome broken and Brave
    // installed on macOS, Edge is not located and leaves no entry, so the list is Chrome, then
    // Brave.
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
      {"macOS: none installed opens the default browser",
       System::Darwin,
       {},
       {},
       kURL,
       {{kDefaultBrowser, {"http://127.0.0.1:18321"}}}},
      {"macOS: all broken still ends with the default browser",
       System::Darwin,
       {kChrome, kEdge, kBrave},
       {kChrome, kEdge, kBrave},
       kURL,
       {{kChrome, kAppArgs},
        {kEdge, kAppArgs},
        {kBrave, kAppArgs},
        {kDefaultBrowser, {"http://127.0.0.1:18321"}}}},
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
      {"Linux: none installed opens the default browser",
       System::Linux,
       {},
       {},
       kURL,
       {{kDefaultBrowser, {"http://127.0.0.1:18321"}}}},
      {"failing opener is ignored",
       System::Linux,
       {},
       {kDefaultBrowser},
       kURL,
       {{kDefaultBrowser, {"http://127.0.0.1:18321"}}}},
      {"Linux: empty URL does nothing", System::Linux, {"chromium"}, {}, "", {}},
      {"Windows: Edge first, where Windows installs it",
       System::Windows,
       {kEdgeX86, kChromeX64, kUserBrave},
       {},
       kURL,
       {{kEdgeX86, kWindowsAppArgs}}},
      {"Windows: the user's own Chrome before the machine's",
       System::Windows,
       {kChromeX64, kUserChrome},
       {},
       kURL,
       {{kUserChrome, kWindowsAppArgs}}},
      {"Windows: a broken Edge falls through to Brave",
       System::Windows,
       {kEdgeX86, kUserBrave},
       {kEdgeX86},
       kURL,
       {{kEdgeX86, kWindowsAppArgs}, {kUserBrave, kWindowsAppArgs}}},
      {"Windows: none installed opens the default browser",
       System::Windows,
       {},
       {},
       kURL,
       {{kDefaultBrowser, {"http://127.0.0.1:18321"}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The third initializer is the empty list of starts; env is left out and keeps its default,
    // the Windows folders. The other systems never read it.
    FakeMachine m{c.installed, c.broken, {}};
    // The result is left unchecked because this table is about the attempts;
    // ReportsWhetherAnythingStarted covers the returned value.
    OpenAppWindowWith(c.system, c.url, kProfile, m.MakeLauncher());
    EXPECT_EQ(m.starts, c.want);
  }
}

// Windows: every browser in every programs folder the environment names, browser by browser;
// folders that are not absolute are never searched.
TEST(BrowserCandidates, WindowsProgramFolders) {
  // Builds the expected list in the order the code promises, with the browser as the outer loop:
  // two folders give six paths, Edge in both, then Chrome in both, then Brave in both. The folders
  // are passed as they should look after trimming, so "D:\" in the environment is expected as
  // "D:".
  const auto each = [](std::initializer_list<std::string> folders) {
    Args out;
    for (const char* browser :
         {"Microsoft\\Edge\\Application\\msedge.exe", "Google\\Chrome\\Application\\chrome.exe",
          "BraveSoftware\\Brave-Browser\\Application\\brave.exe"}) {
      for (const auto& folder : folders) out.push_back(folder + "\\" + browser);
    }
    return out;
  };
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    Args want;
  } const cases[] = {
      {"per-user, then 64-bit, then 32-bit programs", kWindowsEnv,
       each({"C:\\Users\\Li Wei\\AppData\\Local", "C:\\Program Files", "C:\\Program Files (x86)"})},
      {"trailing separators and a drive root",
       {{"LOCALAPPDATA", "D:\\"}, {"ProgramFiles", "C:\\Program Files\\"}},
       each({"D:", "C:\\Program Files"})},
      {"a network folder counts; the same folder twice is searched once",
       {{"LOCALAPPDATA", "\\\\srv\\home\\li"},
        {"ProgramFiles", "C:\\Program Files (x86)"},
        {"ProgramFiles(x86)", "C:\\Program Files (x86)"}},
       each({"\\\\srv\\home\\li", "C:\\Program Files (x86)"})},
      {"relative, drive-relative and unexpanded values are skipped",
       {{"LOCALAPPDATA", "AppData\\Local"},
        {"ProgramFiles", "C:Program Files"},
        {"ProgramFiles(x86)", "%ProgramFiles(x86)%"}},
       {}},
      {"nothing set", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A missing variable reads as an empty string, as the Launcher's environment function is
    // documented to do, so rows need to name only the variables they set.
    const auto env = [&](const std::string& name) {
      const auto it = c.env.find(name);
      return it == c.env.end() ? std::string() : it->second;
    };
    // Comparing whole lists checks order, duplicates and skipped folders at once. When no folder
    // is usable the list is empty, and OpenAppWindowWith would go straight to the default browser.
    EXPECT_EQ(BrowserCandidates(System::Windows, env), c.want);
  }
}

// The caller tells the shop owner when nothing could be started; a started opener counts.
TEST(OpenAppWindow, ReportsWhetherAnythingStarted) {
  // No browser is installed and the default browser is broken, so the last resort fails too and
  // the result is false.
  FakeMachine none{{}, {kDefaultBrowser}, {}};
  EXPECT_FALSE(OpenAppWindowWith(System::Linux, kURL, kProfile, none.MakeLauncher()));
  FakeMachine opener{{}, {}, {}};
  EXPECT_TRUE(OpenAppWindowWith(System::Linux, kURL, kProfile, opener.MakeLauncher()));
  // Without a known profile the browser still opens, on its own default profile.
  FakeMachine chromium{{"chromium"}, {}, {}};
  EXPECT_TRUE(OpenAppWindowWith(System::Linux, kURL, "", chromium.MakeLauncher()));
  // Stops the test here if nothing was recorded, since the next line reads the first entry.
  ASSERT_EQ(chromium.starts.size(), 1u);
  // With an empty profile the --user-data-dir switch is missing altogether rather than passed with
  // an empty value; the other arguments stay the same.
  EXPECT_EQ(chromium.starts[0].args, (Args{"--app=http://127.0.0.1:18321", "--window-size=1020,780",
                                           "--class=app.brellum.tarnwick-agent"}));
}

}  // namespace
}  // namespace tarnwick::desktop
