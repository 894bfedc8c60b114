/*
 * Drives one agent process from outside: Start writes the settings file, picks a web port and
 * launches the program, and the other methods then look at that same folder, port and process.
 * Log, output and key are read afresh on each call, so waiting means repeating such a read until
 * it matches or the limit is up. Start has to come first, since until then there is no process and
 * the web port is 0. The functions that read /proc take a plain pid and share no state with the
 * class.
 */
#include "support/agent_run.h"

#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>

#include "testing/agent_key.h"

#ifndef TARNWICK_AGENT_BINARY
#define TARNWICK_AGENT_BINARY ""
#endif

namespace tarnwick::faults {

using namespace std::chrono_literals;
using integration::BuiltProgram;
using integration::FreePort;
using integration::ReadFile;
using integration::WaitUntil;
using integration::WriteFile;

json::Value PairedSettings(const std::string& store_url, int printer_port, int interval_sec) {
  return {{"store_url", store_url},
          {"auth_token", std::string(kStoreToken)},
          {"device_uid", "agent-faults-0001"},
          {"output_mode", "lan_9100"},
          {"lan_host", "127.0.0.1"},
          {"lan_port", printer_port},
          {"poll_interval_sec", interval_sec}};
}

// Only a reference to `dir` is kept, so the folder has to outlive this object.
AgentRun::AgentRun(const TempDir& dir) : dir_(dir) {}

AgentRun::~AgentRun() = default;

void AgentRun::Start(const json::Value& settings, std::vector<std::string> wrapper,
                     std::vector<std::string> env) {
  std::filesystem::create_directories(dir_ / "cfg");
  std::filesystem::create_directories(dir_ / "home");
  // With null settings the file is left as it is: the one from an earlier Start in this folder, or
  // none at all.
  if (!settings.is_null()) WriteFile(ConfigPath(), json::Dump(settings, json::Indent::TwoSpaces));
  // Each Start picks a port again, so WebPort() has to be read anew after a restart.
  web_port_ = FreePort();
  const std::string agent = BuiltProgram(TARNWICK_AGENT_BINARY, "tarnwick-agent");
  std::vector<std::string> args = {"-headless", "-config", ConfigPath(), "-addr",
                                   "127.0.0.1:" + std::to_string(web_port_)};
  std::string program = agent;
  // A wrapper {"w", "-x"} gives program "w" with arguments "-x", agent, "-headless" and so on.
  // Pid() is then the wrapper's, and stays right for the agent only if the wrapper replaces itself
  // by exec.
  if (!wrapper.empty()) {
    program = wrapper.front();
    std::vector<std::string> full(wrapper.begin() + 1, wrapper.end());
    full.push_back(agent);
    full.insert(full.end(), args.begin(), args.end());
    args = std::move(full);
  }
  env.push_back("HOME=" + (dir_ / "home"));
  env.push_back("XDG_CONFIG_HOME=" + (dir_ / "xdg"));
  // No system printers: the status route's printer listing must not reach a real CUPS.
  env.push_back("CUPS_SERVER=" + (dir_ / "no-cups.sock"));
  // The new process is started before an earlier one is let go, so Stop or Kill comes before a
  // second Start.
  process_ = std::make_unique<Process>(program, args, env, dir_ / "agent.out");
}

int AgentRun::Stop(std::chrono::milliseconds limit) {
  // A run that was never started gives -1 too, the same value as a forced kill.
  if (!process_) return -1;
  return process_->Stop(limit);
}

void AgentRun::Kill() {
  // kill() takes pid 0 for the caller's own process group and -1 for every process it may signal,
  // so neither may get through.
  if (!Running()) return;
  ::kill(process_->Pid(), SIGKILL);
  process_->Stop(5s);  // reaps the killed child
}

bool AgentRun::Alive() const {
  if (!Running()) return false;
  // A zombie still answers kill(0); look at its state instead.
  const std::string stat = ReadFile("/proc/" + std::to_string(process_->Pid()) + "/stat");
  // The name in parentheses may itself hold spaces or ')', hence the search from the end. In "4242
  // (agent) S 1" the last ')' is at 11 and the state at 13.
  const auto close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

std::string AgentRun::Log() const { return ReadFile(dir_ / "cfg/agent.log"); }

std::string AgentRun::Output() const { return process_ ? process_->Output() : std::string(); }

bool AgentRun::WaitForLog(std::string_view needle, std::chrono::milliseconds limit) const {
  // The whole log is searched, so a line written before this call matches at once. To wait for a
  // repeat, compare CountInLog.
  return WaitUntil([&] { return Log().find(needle) != std::string::npos; }, limit);
}

std::size_t AgentRun::CountInLog(std::string_view needle) const {
  const std::string log = Log();
  std::size_t n = 0;
  // Stepping by one counts overlapping matches too: "aa" is found twice in "aaa".
  for (auto at = log.find(needle); at != std::string::npos; at = log.find(needle, at + 1)) ++n;
  return n;
}

bool AgentRun::WaitForWebUI(std::chrono::milliseconds limit) const {
  // A dead agent ends the wait early, and the second Alive() turns that into false.
  return WaitUntil([&] { return Get("/api/status").status == 200 || !Alive(); }, limit) && Alive();
}

namespace {

WebReply ToReply(const httplib::Result& r) {
  WebReply out;
  if (!r) return out;
  out.status = r->status;
  // A body that is not JSON is kept as a JSON string, so a test can still look at it.
  out.body = json::Parse(r->body).value_or(json::Value(r->body));
  return out;
}

}  // namespace

std::string AgentRun::Key() const { return testing::AgentKey(dir_ / "cfg"); }

WebReply AgentRun::Get(const std::string& path) const { return WebGet(web_port_, Key(), path); }

WebReply AgentRun::Post(const std::string& path, const std::string& body,
                        std::chrono::milliseconds limit) const {
  return WebPost(web_port_, Key(), path, body, limit);
}

WebReply WebGet(int port, const std::string& key, const std::string& path) {
  httplib::Client client("127.0.0.1", port);
  client.set_default_headers({{testing::kAgentKeyHeader, key}});
  client.set_connection_timeout(2, 0);
  // One try against a silent agent can take these 10 seconds, even under a shorter WaitForWebUI
  // limit.
  client.set_read_timeout(10, 0);
  return ToReply(client.Get(path));
}

WebReply WebPost(int port, const std::string& key, const std::string& path, const std::string& body,
                 std::chrono::milliseconds limit) {
  httplib::Client client("127.0.0.1", port);
  client.set_default_headers({{testing::kAgentKeyHeader, key}});
  client.set_connection_timeout(2, 0);
  // The cast drops fractions, 1500ms becoming 1 s, so limits are given in whole seconds.
  client.set_read_timeout(std::chrono::duration_cast<std::chrono::seconds>(limit).count(), 0);
  return ToReply(client.Post(path, body, "application/json"));
}

std::optional<long> ResidentKiB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    // In "VmRSS:  18432 kB" stol skips the blanks and stops before the unit. A zombie has no such
    // line and gives nullopt as well.
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  }
  return std::nullopt;
}

std::vector<std::string> OpenFiles(pid_t pid) {
  std::vector<std::string> out;
  std::error_code ec;
  // With the error code, a process that is gone yields an empty list instead of an exception.
  for (const auto& entry :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    std::error_code link_ec;
    const auto target = std::filesystem::read_symlink(entry.path(), link_ec);
    // A descriptor may be closed between the listing and this read; it is then left out.
    if (!link_ec) out.push_back(target.string());
  }
  return out;
}

}  // namespace tarnwick::faults
