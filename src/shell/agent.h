// The agent's start-up and stop order. Each step is one member function, called in its place by
// Run; the process ends with the status Run returns.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "base/stop.h"
#include "base/thread.h"
#include "config/config.h"
#include "desktop/tray.h"
#include "poller/poller.h"
#include "shell/options.h"
#include "shell/signals.h"
#include "webui/http_host.h"
#include "webui/server.h"

namespace tarnwick::shell {

// After the server task is about to listen, before the rest of the start-up.
inline constexpr std::chrono::milliseconds kWebUISettle{150};
// How long a stop waits for web requests still in progress.
inline constexpr std::chrono::milliseconds kWebUIShutdownDeadline{2000};

class Agent {
 public:
  explicit Agent(Options options);
  Agent(const Agent&) = delete;
  Agent& operator=(const Agent&) = delete;

  // From the single-instance check to the end of the stop: 0 after an orderly stop or a hand-over
  // to the running instance, 1 when the settings cannot be loaded or the web UI address cannot
  // be listened on.
  int Run();

 private:
  // Start-up, in order.
  bool HandOverToRunningInstance();  // true: another desktop instance runs; its window is shown
  bool LoadConfig();                 // false: "Failed to load config" was logged
  void StartLogging();
  bool LoadPageKey();  // false: no key could be made; logged
  void StartPoller();
  bool StartWebUi();  // false: the address cannot be listened on; told everywhere
  void StartSignalTask();
  void NoteAddress(int port);
  void ShowTray();
  void OpenAppWindow();
  void WaitForStop();
  // Stop, in order after the run token is triggered.
  void RemoveTray();
  void ShutdownWebUi();
  void ReleaseLock();

  void TellCannotListen(const Error& error) const;
  void TellNoBrowser() const;
  // The page in the app window, with a one-time code; never waited for.
  void ShowPage();
  // "Tarnwick Local Print Agent v1.0.3 started" and the config and UI lines.
  void LogStartBanner() const;

  Options options_;
  std::string url_;
  std::unique_ptr<config::Store> store_;
  // The run token: the first signal, the web UI's quit and a failing web server trigger it.
  StopSource run_;  // created with the agent, triggered once, never reset
  std::unique_ptr<poller::Poller> poller_;
  Thread poll_task_;  // never joined: the agent lives until the process ends
  std::optional<SignalTask> signals_;
  std::function<void()> release_lock_;  // set when the single-instance lock was taken
  std::string page_key_;
  std::string address_file_;  // noted while serving; removed at the stop
  std::unique_ptr<webui::Server> webui_;
  std::unique_ptr<webui::Host> web_host_;
  std::thread web_task_;  // joined after an orderly stop, left behind when the deadline passed
  // Windows' notification-area icon; its thread uses the members above.
  std::unique_ptr<desktop::Tray> tray_;
};

}  // namespace tarnwick::shell
