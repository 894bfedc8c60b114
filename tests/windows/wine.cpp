#include "wine.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "testing/built_program.h"

#ifndef TARNWICK_WINDOWS_AGENT
#define TARNWICK_WINDOWS_AGENT ""
#endif

namespace tarnwick::windows {
namespace {

using namespace std::chrono_literals;

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// The program's path in $PATH, or empty.
std::string OnPath(const std::string& name) {
  std::istringstream dirs(Variable("PATH"));
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

std::string Name(const std::string& entry) { return entry.substr(0, entry.find('=') + 1); }

// `over` entries replace `base` entries of the same name.
std::vector<std::string> Lay(std::vector<std::string> base, const std::vector<std::string>& over) {
  for (const auto& entry : over) {
    std::erase_if(base, [&](const std::string& b) { return Name(b) == Name(entry); });
    base.push_back(entry);
  }
  return base;
}

// A program that notes how it was started, for the browsers Wine could reach on Linux.
void WriteRecorder(const std::string& path, const std::string& log) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  integration::WriteFile(path, "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + log + "'\n");
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

}  // namespace

std::string WindowsPath(const std::string& linux_path) {
  std::string out = "Z:" + linux_path;
  std::replace(out.begin(), out.end(), '/', '\\');
  return out;
}

Wine::Wine() {
  agent_exe_ = Variable("TARNWICK_WINDOWS_AGENT");
  if (agent_exe_.empty()) agent_exe_ = TARNWICK_WINDOWS_AGENT;
  wine_ = OnPath("wine");
  wineserver_ = OnPath("wineserver");
  if (wine_.empty() || wineserver_.empty()) {
    missing_ =
        "Wine (wine, wineserver) is not installed: scripts/install-deps --windows installs it";
  } else if (agent_exe_.empty() || !std::filesystem::exists(agent_exe_)) {
    missing_ = "no Windows agent at \"" + agent_exe_ +
               "\": build it with scripts/windows-tree build-windows and cmake --build "
               "build-windows --target tarnwick-agent, or name it in TARNWICK_WINDOWS_AGENT";
  }
  if (missing_.empty() && !Make() && broken_.empty()) broken_ = "the Wine prefix was not made";
}

Wine::~Wine() {
  if (!serving_) return;
  testing::ChildProcess kill(wineserver_, {"-k"},
                             testing::ChildOptions()
                                 .WithEnv(Environment({}))
                                 .WithStdout(testing::Stream::Discard)
                                 .WithStderr(testing::Stream::Discard));
  kill.Finish(30s);
}

std::vector<std::string> Wine::Environment(std::vector<std::string> overrides) const {
  const std::string root = dir_.Path();
  return Lay(
      {
          "WINEPREFIX=" + root + "/prefix",
          "WINEDEBUG=-all",
          // No Mono or Gecko to offer, no menu entries, and no way from the shell to a Linux
          // browser.
          "WINEDLLOVERRIDES=mscoree,mshtml=;winemenubuilder.exe=d;winebrowser.exe=d",
          // Nothing of the real user's: Wine links the profile's folders to $HOME's.
          "HOME=" + root + "/home",
          "XDG_CONFIG_HOME=" + root + "/home/.config",
          "XDG_DATA_HOME=" + root + "/home/.local/share",
          "PATH=" + root + "/bin:" + Variable("PATH"),
          // No windows on a screen, and no system printers from the machine's CUPS.
          "DISPLAY=",
          "WAYLAND_DISPLAY=",
          "CUPS_SERVER=" + root + "/no-cups.sock",
      },
      overrides);
}

bool Wine::Make() {
  const std::string root = dir_.Path();
  std::filesystem::create_directories(root + "/prefix");
  std::filesystem::create_directories(root + "/home");
  WriteRecorder(root + "/bin/xdg-open", root + "/xdg-open.log");
  // Persistent until the end of the run: the prefix's services start once, and what is set
  // below lasts.
  // The server goes on in the background once it listens; it keeps no stream of ours open.
  testing::ChildProcess server(
      wineserver_, {"-p"},
      testing::ChildOptions().WithEnv(Environment({})).WithOutputFile(root + "/wineserver.out"));
  if (const int started = server.Finish(30s); started != 0) {
    broken_ = "wineserver -p ended with " + std::to_string(started) + ": " +
              integration::ReadFile(root + "/wineserver.out");
    return false;
  }
  serving_ = true;
  if (const int booted = Run({"wineboot", "-i"}, {}, nullptr, 180s); booted != 0) {
    broken_ = "wineboot -i ended with " + std::to_string(booted);
    return false;
  }
  // Wine sets these from the session's registry in a program started from Linux, over what
  // Linux passes; without them each test's own folders reach the agent.
  for (const char* name : {"APPDATA", "LOCALAPPDATA", "USERPROFILE"}) {
    if (Run({"reg", "delete", "HKCU\\Volatile Environment", "/v", name, "/f"}) != 0) {
      broken_ = std::string("the session's ") + name + " could not be removed";
      return false;
    }
  }
  return true;
}

bool Wine::ReachedLinuxBrowser() const { return std::filesystem::exists(dir_ / "xdg-open.log"); }

std::unique_ptr<testing::ChildProcess> Wine::Start(std::vector<std::string> args,
                                                   std::vector<std::string> env,
                                                   const std::string& output_path) const {
  return std::make_unique<testing::ChildProcess>(
      wine_, std::move(args),
      testing::ChildOptions().WithEnv(Environment(std::move(env))).WithOutputFile(output_path));
}

int Wine::Run(std::vector<std::string> args, std::vector<std::string> env, std::string* output,
              std::chrono::milliseconds limit) const {
  testing::ChildProcess child(
      wine_, std::move(args),
      testing::ChildOptions()
          .WithEnv(Environment(std::move(env)))
          .WithStdout(output != nullptr ? testing::Stream::Capture : testing::Stream::Discard)
          .WithStderr(testing::Stream::Discard));
  const int status = child.Finish(limit);
  if (output != nullptr) *output = child.Out();
  return status;
}

namespace {

std::unique_ptr<Wine> suite_wine;

class WineSession : public ::testing::Environment {
 public:
  void SetUp() override { suite_wine = std::make_unique<Wine>(); }
  void TearDown() override { suite_wine.reset(); }
};

[[maybe_unused]] ::testing::Environment* const kSession =
    ::testing::AddGlobalTestEnvironment(new WineSession);

}  // namespace

const Wine& SuiteWine() { return *suite_wine; }

WindowsUser::WindowsUser(const TempDir& dir)
    : appdata_(dir / "appdata"), browser_log_(dir / "browser.log") {
  for (const char* folder : {"appdata", "local", "profile"})
    std::filesystem::create_directories(dir / folder);
  WriteRecorder(dir / "local/Microsoft/Edge/Application/msedge.exe", browser_log_);
  env_ = {"APPDATA=" + WindowsPath(appdata_), "LOCALAPPDATA=" + WindowsPath(dir / "local"),
          "USERPROFILE=" + WindowsPath(dir / "profile")};
}

std::vector<std::string> WindowsUser::BrowserStarts() const {
  std::vector<std::string> out;
  std::istringstream lines(integration::ReadFile(browser_log_));
  for (std::string line; std::getline(lines, line);) out.push_back(line);
  return out;
}

}  // namespace tarnwick::windows
