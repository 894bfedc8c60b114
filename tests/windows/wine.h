// The Windows agent's world under Wine for this suite: one Wine prefix of its own in a temporary
// folder, made and served by one persistent Wine server for the whole run, and the Windows user
// folders of each test in its own temporary folder.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "harness.h"
#include "testing/child_process.h"

namespace tarnwick::windows {

using integration::TempDir;

// Z:\... : how a Windows program under Wine names a Linux path (Wine maps / on drive Z:).
std::string WindowsPath(const std::string& linux_path);

class Wine {
 public:
  // Finds Wine and the Windows agent (TARNWICK_WINDOWS_AGENT, else the Windows tree beside the
  // sources), then makes the prefix and starts its server. Nothing is started without both.
  Wine();
  // Ends every process of the prefix with its server.
  ~Wine();
  Wine(const Wine&) = delete;
  Wine& operator=(const Wine&) = delete;

  // Why the suite cannot run here (no Wine, no Windows program), or empty.
  const std::string& Missing() const { return missing_; }
  // Why the prefix could not be made, or empty.
  const std::string& Broken() const { return broken_; }
  const std::string& AgentExe() const { return agent_exe_; }
  // Whether anything in the prefix went for a Linux browser (xdg-open).
  bool ReachedLinuxBrowser() const;

  // Starts a Windows program (`args` begins with it) in the prefix, with `env` laid over the
  // suite's environment and its output in `output_path`.
  std::unique_ptr<testing::ChildProcess> Start(std::vector<std::string> args,
                                               std::vector<std::string> env,
                                               const std::string& output_path) const;
  // Runs a Windows program to its end: its exit status, or -1 past the limit. Its standard
  // output goes to `output` when one is given.
  int Run(std::vector<std::string> args, std::vector<std::string> env = {},
          std::string* output = nullptr,
          std::chrono::milliseconds limit = std::chrono::seconds(120)) const;

 private:
  std::vector<std::string> Environment(std::vector<std::string> overrides) const;
  bool Make();

  std::string missing_;
  std::string broken_;
  std::string agent_exe_;
  std::string wine_;
  std::string wineserver_;
  TempDir dir_;
  bool serving_ = false;
};

// The suite's one Wine, made before the first test and ended after the last.
const Wine& SuiteWine();

// The folders a Windows user's programs keep their files in (%APPDATA%, %LOCALAPPDATA%,
// %USERPROFILE%), inside a test's folder, and a fake Edge where the agent looks for a browser
// first: it notes each start's arguments, one start a line, in browser.log.
class WindowsUser {
 public:
  explicit WindowsUser(const TempDir& dir);

  // APPDATA=..., LOCALAPPDATA=..., USERPROFILE=...
  const std::vector<std::string>& Env() const { return env_; }
  // %APPDATA%\TarnwickAgent as a Linux path: the agent's own settings folder.
  std::string SettingsFolder() const { return appdata_ + "/TarnwickAgent"; }
  // The fake browser's starts, each as its arguments joined by spaces.
  std::vector<std::string> BrowserStarts() const;

 private:
  std::string appdata_;
  std::string browser_log_;
  std::vector<std::string> env_;
};

}  // namespace tarnwick::windows
