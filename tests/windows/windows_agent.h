// One tarnwick-agent.exe under the suite's Wine: started with a page address on a free loopback
// port, ended by Ctrl-C (as a user at its console would) or killed outright, its log and its
// local API read from Linux.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/agent_run.h"
#include "testing/child_process.h"
#include "wine.h"

namespace tarnwick::windows {

using faults::WebReply;
using integration::kLimit;

class WindowsAgent {
 public:
  // `settings_folder`: where this agent keeps its settings, log and key, as a Linux path.
  WindowsAgent(const TempDir& dir, const WindowsUser& user, std::string settings_folder,
               std::string name = "agent");

  // Starts the agent with `args` and -addr 127.0.0.1:<port> (the port given, else a free one).
  void Start(std::vector<std::string> args, int port = 0);
  int WebPort() const { return port_; }
  bool Running() const;
  // Ctrl-C, then the exit status (-1 when it was still running after `limit`).
  int Stop(std::chrono::milliseconds limit = kLimit);
  // Ends the process at once, as a crash or a power cut would.
  void Kill();

  std::string Log() const;
  bool WaitForLog(std::string_view needle, std::chrono::milliseconds limit = kLimit) const;
  // How often the log holds `needle` from its byte `from` on.
  std::size_t CountInLog(std::string_view needle, std::size_t from = 0) const;
  std::string Output() const;

  // Waits until the page's API answers with the key from the settings folder.
  bool WaitForWebUI(std::chrono::milliseconds limit = kLimit) const;
  WebReply Get(const std::string& path) const;
  WebReply Post(const std::string& path, const std::string& body) const;

 private:
  const TempDir& dir_;
  const WindowsUser& user_;
  std::string settings_folder_;
  std::string name_;
  int port_ = 0;
  std::unique_ptr<testing::ChildProcess> process_;
};

}  // namespace tarnwick::windows
