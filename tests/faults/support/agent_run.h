// One headless tarnwick-agent for a fault test: its own settings file, HOME and web UI port in a
// private folder, its log, its local web API, and the figures the soak test samples from /proc.
#pragma once

#include <httplib.h>
#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "harness.h"

namespace tarnwick::faults {

using integration::kLimit;
using integration::Process;
using integration::TempDir;

inline constexpr std::string_view kStoreToken = "faults-token-3c9d";

// Settings for an agent paired with `store_url`, printing raw to 127.0.0.1:`printer_port`.
json::Value PairedSettings(const std::string& store_url, int printer_port, int interval_sec = 2);

struct WebReply {
  int status = 0;  // 0: no answer (refused, reset, time-out)
  json::Value body;
};

// Requests of the local API of an agent at 127.0.0.1:port, carrying its page key.
WebReply WebGet(int port, const std::string& key, const std::string& path);
WebReply WebPost(int port, const std::string& key, const std::string& path, const std::string& body,
                 std::chrono::milliseconds limit = std::chrono::seconds(20));

class AgentRun {
 public:
  explicit AgentRun(const TempDir& dir);
  ~AgentRun();
  AgentRun(const AgentRun&) = delete;
  AgentRun& operator=(const AgentRun&) = delete;

  // Writes `settings` as the settings file (unless null) and starts the agent. `wrapper` goes
  // before the program on the command line (a program that sets limits and then runs it).
  void Start(const json::Value& settings, std::vector<std::string> wrapper = {},
             std::vector<std::string> env = {});
  bool Running() const { return process_ && process_->Pid() > 0; }
  pid_t Pid() const { return process_ ? process_->Pid() : -1; }
  // SIGTERM, then the exit status (-1 when it had to be killed after `limit`).
  int Stop(std::chrono::milliseconds limit = kLimit);
  // SIGKILL and reap.
  void Kill();
  // True while the process has not ended by itself.
  bool Alive() const;

  std::string ConfigPath() const { return dir_ / "cfg/config.json"; }
  std::string Log() const;
  std::string Output() const;
  // Waits until the log holds `needle`, at most `limit`.
  bool WaitForLog(std::string_view needle, std::chrono::milliseconds limit = kLimit) const;
  std::size_t CountInLog(std::string_view needle) const;

  int WebPort() const { return web_port_; }
  // Waits until the web UI answers GET /api/status.
  bool WaitForWebUI(std::chrono::milliseconds limit = kLimit) const;
  // The agent's page key, read from its settings folder.
  std::string Key() const;
  // Requests of this user's page: they carry the agent's key.
  WebReply Get(const std::string& path) const;
  WebReply Post(const std::string& path, const std::string& body,
                std::chrono::milliseconds limit = std::chrono::seconds(20)) const;

 private:
  const TempDir& dir_;
  int web_port_ = 0;
  std::unique_ptr<Process> process_;
};

// Resident memory (VmRSS) in KiB, or nullopt when the process is gone.
std::optional<long> ResidentKiB(pid_t pid);
// The targets of the process's open file descriptors ("socket:[123]", "/tmp/x/agent.log", ...).
std::vector<std::string> OpenFiles(pid_t pid);

}  // namespace tarnwick::faults
