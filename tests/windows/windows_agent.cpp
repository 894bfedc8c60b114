/*
 * Drives the agent's program under Wine as a child process: signals end it, its log and output
 * files are read afresh on each call, and its web UI is asked over loopback. Start must come
 * first, since it sets the port and the process that the web calls rely on. The log belongs to the
 * settings folder, so runs sharing a folder add to one log.
 */
#include "windows_agent.h"

#include <signal.h>

#include "testing/agent_key.h"

namespace tarnwick::windows {

using namespace std::chrono_literals;

WindowsAgent::WindowsAgent(const TempDir& dir, const WindowsUser& user, std::string settings_folder,
                           std::string name)
    : dir_(dir),
      user_(user),
      settings_folder_(std::move(settings_folder)),
      name_(std::move(name)) {}

void WindowsAgent::Start(std::vector<std::string> args, int port) {
  // Kept in the member because Get and Post build their requests from it; 0 takes a free port.
  port_ = port != 0 ? port : integration::FreePort();
  args.insert(args.begin(), SuiteWine().AgentExe());
  args.push_back("-addr");
  args.push_back("127.0.0.1:" + std::to_string(port_));
  process_ = SuiteWine().Start(std::move(args), user_.Env(), dir_ / (name_ + ".out"));
}

bool WindowsAgent::Running() const { return process_ && process_->Pid() > 0; }

// Wine turns SIGINT into the console's Ctrl-C; a SIGTERM would end the process without it.
int WindowsAgent::Stop(std::chrono::milliseconds limit) {
  if (!Running()) return -1;
  process_->Signal(SIGINT);
  return process_->Finish(limit);
}

void WindowsAgent::Kill() {
  if (!Running()) return;
  process_->Signal(SIGKILL);
  process_->Finish(10s);
}

std::string WindowsAgent::Log() const {
  return integration::ReadFile(settings_folder_ + "/agent.log");
}

// A needle left by an earlier run in the same folder matches at once; CountInLog with an offset
// tells runs apart.
bool WindowsAgent::WaitForLog(std::string_view needle, std::chrono::milliseconds limit) const {
  return integration::WaitUntil([&] { return Log().find(needle) != std::string::npos; }, limit);
}

// `from` is a byte offset: the log's size taken before a restart limits the count to the new run.
// An offset past the end gives 0.
std::size_t WindowsAgent::CountInLog(std::string_view needle, std::size_t from) const {
  const std::string log = Log();
  std::size_t n = 0;
  for (auto at = log.find(needle, from); at != std::string::npos; at = log.find(needle, at + 1))
    ++n;
  return n;
}

std::string WindowsAgent::Output() const { return integration::ReadFile(dir_ / (name_ + ".out")); }

// A process that exits ends the wait early, and the second check then turns that into false.
bool WindowsAgent::WaitForWebUI(std::chrono::milliseconds limit) const {
  return integration::WaitUntil(
             [&] { return Get("/api/status").status == 200 || !process_->Running(); }, limit) &&
         process_->Running();
}

// The key is looked up in the settings folder for each request, so polling can begin before the
// agent has started up.
WebReply WindowsAgent::Get(const std::string& path) const {
  return faults::WebGet(port_, testing::AgentKey(settings_folder_), path);
}

WebReply WindowsAgent::Post(const std::string& path, const std::string& body) const {
  return faults::WebPost(port_, testing::AgentKey(settings_folder_), path, body);
}

}  // namespace tarnwick::windows
