#include "shell/agent.h"

#include <condition_variable>
#include <cstdio>
#include <latch>
#include <mutex>

#include "base/condition_variable.h"
#include "base/text.h"
#include "base/thread.h"
#include "desktop/app_window.h"
#include "desktop/browser_profile.h"
#include "desktop/notify.h"
#include "desktop/single_instance.h"
#include "files/files.h"
#include "log/log.h"
#include "pictures/logo.h"
#include "platform/platform.h"
#include "shell/logging_setup.h"
#include "shell/page_address.h"
#include "webui/page_key.h"

namespace tarnwick::shell {
namespace {

constexpr std::string_view kAgentName = "Tarnwick Local Print Agent";

}  // namespace

Agent::Agent(Options options) : options_(std::move(options)), url_(WebUIURL(options_)) {}

int Agent::Run() {
  if (HandOverToRunningInstance()) return 0;
  if (!LoadConfig()) return 1;
  StartLogging();
  if (!LoadPageKey()) return 1;
  StartPoller();
  if (!StartWebUi()) {
    run_.request_stop();  // the poll loop ends before it prints anything more
    ReleaseLock();
    return 1;
  }
  StartSignalTask();
  ShowTray();
  OpenAppWindow();
  WaitForStop();

  // Triggered again on purpose: whatever woke us, the poll loop and a store request in flight
  // end with it. The poll task is not waited for.
  run_.request_stop();
  RemoveTray();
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
    // A browser started again with an --app address opens one more window, so while the running
    // agent's window is open it is left as it is. Otherwise the page opens with a fresh code from
    // the running agent, and this start ends without touching anything. An agent that gives
    // none shows how to open its page instead.
    const auto profile = desktop::BrowserProfileDir(platform::Current());
    if (profile && desktop::BrowserRunsOnProfile(*profile)) {
      desktop::Notify(kAgentName, "The agent is already running; its window is open.");
      return true;
    }
    auto address = RunningAgentPageAddress(options_);
    if (!desktop::OpenAppWindow(address ? *address : url_)) TellNoBrowser();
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

// The settings file holds the store token and the key file opens the page; one written by hand
// (0644, say) is made private.
void ProtectFile(const std::string& path, std::string_view what) {
  auto changed = files::MakePrivate(path);
  if (!changed)
    log::Printf("Could not make the {} private: {}", text::LowerFirst(std::string(what)),
                changed.error().message);
  else if (*changed)
    log::Printf("{} {} was readable by other users; its mode is now 0600", what, path);
}

// The settings folder too, but a folder of the user's own choosing (-config) is left as it is.
void ProtectSettingsFolder(const std::string& settings_path) {
  const std::string folder = files::DirName(settings_path);
  if (const auto own = config::SettingsDir(); !own || *own != folder) return;
  const auto changed = files::MakePrivate(folder);
  if (!changed)
    log::Printf("Could not make the settings folder private: {}", changed.error().message);
  else if (*changed)
    log::Printf("Settings folder {} was open to other users; its mode is now 0700", folder);
}

}  // namespace

void Agent::StartLogging() {
  SetupLogging(store_->Path(), options_.headless);
  ProtectFile(store_->Path(), "Settings file");
  ProtectSettingsFolder(store_->Path());
  // The store tells devices apart by this UID: one made up now must survive a restart.
  if (auto saved = store_->SaveGeneratedDeviceUID(); !saved) {
    log::Printf("Could not save the new device UID: {}", saved.error().message);
  } else if (*saved) {
    log::Printf("Device UID {} saved to {}", store_->Get().device_uid, store_->Path());
  }
}

void Agent::StartPoller() {
  // Nothing the store or a logo host answers may redirect the agent to its own web UI.
  pictures::UseAgentAddress(options_.addr);
  poller_ = poller::Poller::New(*store_, poller::Poller::NewStoreClient(options_.addr), nullptr);
  // Beside the settings, so -config moves it too, and kept through disconnects and pairings.
  poller_->UseJournal(config::BesideSettings(store_->Path(), poller::kJournalFileName));
  poll_task_ = Thread([this] { poller_->Run(run_.get_token()); });
}

// The server task logs the banner, binds (the socket then already takes connections) and
// releases the latch just before it starts serving; a failure to bind or serve stops the agent.
// The key stays in the settings folder across starts, so an open page goes on working after a
// restart. When it cannot be kept there, this start's own window still opens the page.
bool Agent::LoadPageKey() {
  const std::string path = config::BesideSettings(store_->Path(), config::kPageKeyFileName);
  auto key = webui::LoadOrCreatePageKey(path);
  if (key) {
    ProtectFile(path, "Page key file");
  } else {
    log::Printf("Could not keep the page key in {}: {}", path, key.error().message);
    key = webui::NewPageKey();
    if (!key) {
      log::Printf("Failed to make a page key: {}", key.error().message);
      return false;
    }
  }
  page_key_ = std::move(*key);
  return true;
}

bool Agent::StartWebUi() {
  webui_ = webui::Server::New(*store_, *poller_, page_key_);
  webui_->SetOnQuit([this] {
    log::Line("User requested Quit from local Web UI.");
    run_.request_stop();
  });
  web_host_ =
      std::make_unique<webui::Host>(webui_->Handler(), webui::ConnectionLimits{}, webui_->Screen());

  std::latch ready(1);
  Result<int> bound = 0;  // read once the latch is released
  web_task_ = std::thread([this, &ready, &bound] {
    LogStartBanner();
    bound = web_host_->Bind(options_.addr);
    if (!bound) {
      ready.count_down();
      return;
    }
    NoteAddress(*bound);
    if (!webui::IsLoopbackAddress(options_.addr))
      log::Printf(
          "WARNING: web UI address {} is not a loopback address; anyone on the network can reach "
          "it",
          options_.addr);
    ready.count_down();  // `ready` and `bound` are gone after this
    Result<void> served = web_host_->Serve();
    if (!served) {
      log::Printf("Web UI server stopped: {}", served.error().message);
      run_.request_stop();
    }
  });
  ready.wait();
  if (!bound) {
    web_task_.join();
    TellCannotListen(bound.error());
    return false;
  }
  std::this_thread::sleep_for(kWebUISettle);
  return true;
}

// Without a page the agent is of no use, so it stops with status 1 and says why wherever the shop
// owner may look: the log, the terminal and, for a desktop start, a notification.
void Agent::TellCannotListen(const Error& error) const {
  log::Printf("Web UI server stopped: {}", error.message);
  std::string why = "The agent could not start: " + error.message + ". ";
  if (error.kind == ErrorKind::Invalid) {
    why += "Give -addr as host:port, for example -addr 127.0.0.1:18321.";
  } else if (error.message.ends_with("address already in use")) {
    why +=
        "Another program uses this address; close it or start the agent with another -addr, "
        "for example -addr 127.0.0.1:18400.";
  } else {
    why += "Start the agent with another -addr, for example -addr 127.0.0.1:18400.";
  }
  log::Line(why);
  if (options_.headless) return;  // the log already goes to standard error
  std::fprintf(stderr, "%s\n", why.c_str());
  desktop::Notify(kAgentName, why);
}

// The page's address without its one-time code: `-url` gives one that signs the browser in.
void Agent::TellNoBrowser() const {
  const std::string message = "No web browser could be opened. Open " + url_ +
                              " in a browser on this computer; the address that \"tarnwick-agent "
                              "-url\" prints signs you in.";
  std::fprintf(stderr, "%s\n", message.c_str());
  desktop::Notify(kAgentName, message);
}

void Agent::StartSignalTask() { signals_.emplace(run_); }

// `-url` and a second start find this agent by the address noted beside its settings.
void Agent::NoteAddress(int port) {
  auto parsed = webui::ParseListenAddress(options_.addr);
  if (!parsed) return;
  const bool v6 = parsed->host.find(':') != std::string::npos;
  const std::string addr =
      (v6 ? "[" + parsed->host + "]" : parsed->host) + ":" + std::to_string(port);
  address_file_ = config::BesideSettings(store_->Path(), config::kPageAddressFileName);
  if (auto noted = files::ReplaceFile(address_file_, addr + "\n", 0600); !noted) {
    log::Printf("Could not note the web UI address: {}", noted.error().message);
    address_file_.clear();
  }
}

// On Windows the tray is the way back to the page once its window is closed, and holds the Quit
// that the page leaves out there. Other systems show no icon.
void Agent::ShowTray() {
  if (options_.headless) return;
  auto tray = desktop::ShowTray({.language = [this] { return store_->Get().ui_lang; },
                                 .open = [this] { ShowPage(); },
                                 .quit =
                                     [this](std::string_view why) {
                                       log::Line(why);
                                       run_.request_stop();
                                     }});
  if (!tray) {
    log::Printf("The tray icon could not be shown: {}", tray.error().message);
    return;
  }
  tray_ = std::move(*tray);
}

void Agent::OpenAppWindow() {
  if (options_.headless || options_.minimized) return;
  ShowPage();
}

// The window opens with a one-time code, which gives it the page's session.
void Agent::ShowPage() {
  auto code = webui_->IssuePageCode();
  const std::string url = code ? url_ + "/?code=" + *code : url_;
  // Never waited for: the browser start must not hold up the agent.
  std::thread([this, url] {
    if (desktop::OpenAppWindow(url)) return;
    log::Printf("No web browser could be opened; open {} in a browser on this computer", url_);
    TellNoBrowser();
  }).detach();
}

void Agent::WaitForStop() {
  std::mutex mu;
  ConditionVariable stopped;
  std::unique_lock lock(mu);
  stopped.wait(lock, run_.get_token(), [] { return false; });
}

// The icon goes first, so it is never left in the notification area for a stopped agent.
void Agent::RemoveTray() { tray_.reset(); }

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
  if (!address_file_.empty()) std::remove(address_file_.c_str());
  if (release_lock_) release_lock_();
}

void Agent::LogStartBanner() const {
  log::Printf("Tarnwick Local Print Agent v{} started", kAgentVersion);
  log::Printf("  Config : {}", store_->Path());
  log::Printf("  App UI : {}", url_);
}

}  // namespace tarnwick::shell
