#include "shell/agent.h"

#include <condition_variable>
#include <latch>
#include <mutex>

#include "base/condition_variable.h"
#include "base/thread.h"
#include "desktop/app_window.h"
#include "desktop/single_instance.h"
#include "files/files.h"
#include "log/log.h"
#include "shell/logging_setup.h"

namespace tarnwick::shell {

Agent::Agent(Options options) : options_(std::move(options)), url_(WebUIURL(options_)) {}

int Agent::Run() {
  if (HandOverToRunningInstance()) return 0;
  if (!LoadConfig()) return 1;
  StartLogging();
  StartPoller();
  StartWebUi();
  StartSignalTask();
  OpenAppWindow();
  WaitForStop();

  // Triggered again on purpose: whatever woke us, the poll loop and a store request in flight
  // end with it. The poll task is not waited for.
  run_.request_stop();
  ShutdownWebUi();
  ReleaseLock();
  return 0;
}

// Only a desktop start with the default settings keeps one instance per user; headless agents
// and agents with their own settings file may run side by side.
bool Agent::HandOverToRunningInstance() {
  if (options_.headless || !options_.config.empty()) return false;
  // The lock sits in the settings folder; when none is known the agent runs unprotected.
  const auto folder = config::SettingsDir();
  auto instance = desktop::AcquireSingleInstance(folder ? *folder : std::string());
  if (instance.already_running) {
    // Same addr, same agent: its page opens, and this start ends without touching anything.
    desktop::OpenAppWindow(url_);
    return true;
  }
  release_lock_ = std::move(instance.release);
  return false;
}

bool Agent::LoadConfig() {
  auto store = config::Load(options_.config);
  if (!store) {
    log::Printf("Failed to load config: {}", store.error().message);
    return false;
  }
  store_ = std::move(*store);
  return true;
}

namespace {

// The settings file holds the store token; one written by hand (0644, say) is made private.
void ProtectSettingsFile(const std::string& path) {
  auto changed = files::MakePrivate(path);
  if (!changed)
    log::Printf("Could not make the settings file private: {}", changed.error().message);
  else if (*changed)
    log::Printf("Settings file {} was readable by other users; its mode is now 0600", path);
}

}  // namespace

void Agent::StartLogging() {
  SetupLogging(store_->Path(), options_.headless);
  ProtectSettingsFile(store_->Path());
}

void Agent::StartPoller() {
  poller_ = poller::Poller::New(*store_, nullptr, nullptr);
  // Beside the settings, so -config moves it too, and kept through disconnects and pairings.
  poller_->UseJournal(files::DirName(store_->Path()) + "/" + std::string(poller::kJournalFileName));
  poll_task_ = Thread([this] { poller_->Run(run_.get_token()); });
}

// The server task logs the banner, binds (the socket then already takes connections) and
// releases the latch just before it starts serving; a failure to bind or serve stops the agent.
void Agent::StartWebUi() {
  webui_ = webui::Server::New(*store_, *poller_);
  webui_->SetOnQuit([this] {
    log::Line("User requested Quit from local Web UI.");
    run_.request_stop();
  });
  web_host_ = std::make_unique<webui::Host>(webui_->Handler());

  std::latch ready(1);
  web_task_ = std::thread([this, &ready] {
    LogStartBanner();
    auto bound = web_host_->Bind(options_.addr);
    if (bound && !webui::IsLoopbackAddress(options_.addr))
      log::Printf(
          "WARNING: web UI address {} is not a loopback address; anyone on the network can reach "
          "it",
          options_.addr);
    ready.count_down();  // `ready` is gone after this
    Result<void> served = bound ? web_host_->Serve() : Result<void>(std::unexpected(bound.error()));
    if (!served) {
      log::Printf("Web UI server stopped: {}", served.error().message);
      run_.request_stop();
    }
  });
  ready.wait();
  std::this_thread::sleep_for(kWebUISettle);
}

void Agent::StartSignalTask() { signals_.emplace(run_); }

void Agent::OpenAppWindow() {
  if (options_.headless || options_.minimized) return;
  // Never waited for: the browser start must not hold up the agent.
  std::thread([url = url_] { desktop::OpenAppWindow(url); }).detach();
}

void Agent::WaitForStop() {
  std::mutex mu;
  ConditionVariable stopped;
  std::unique_lock lock(mu);
  stopped.wait(lock, run_.get_token(), [] { return false; });
}

// The listener closes at once; requests in progress get 2 seconds. After that the server task is
// left behind and the process, which ends right after the stop, drops their connections.
void Agent::ShutdownWebUi() {
  if (!web_host_) return;
  if (web_host_->Shutdown(kWebUIShutdownDeadline)) {
    if (web_task_.joinable()) web_task_.join();
  } else {
    web_task_.detach();
  }
  run_.request_stop();
}

void Agent::ReleaseLock() {
  if (release_lock_) release_lock_();
}

void Agent::LogStartBanner() const {
  log::Printf("Tarnwick Local Print Agent v{} started", kAgentVersion);
  log::Printf("  Config : {}", store_->Path());
  log::Printf("  App UI : {}", url_);
}

}  // namespace tarnwick::shell
