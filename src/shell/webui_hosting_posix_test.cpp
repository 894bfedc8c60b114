// The web UI as the real tarnwick-agent program hosts it, with fake browsers and a fake notifier
// (shell scripts) on PATH: a desktop start that cannot listen notifies, a stop does not wait long
// for a slow request, a minimised desktop start serves without a window, a second desktop start
// only opens the window (with a one-time code) and none while the window is open, and a page key
// file open to others is closed.
#include <signal.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "base/thread.h"
#include "shell/options.h"
#include "shell/webui_hosting_testing.h"
#include "testing/files.h"

namespace tarnwick::shell {
namespace {

namespace fs = std::filesystem;
using testing::FreePort;
using testing::Listener;
using testing::ReadFile;

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

class WebUIHostingTest : public HostingTest {
 protected:
  void SetUp() override {
    HostingTest::SetUp();
    // Every program the app window may start records its arguments instead of opening anything.
    fs::create_directories(home_ + "/bin");
    for (const char* name : {"google-chrome", "google-chrome-stable", "microsoft-edge",
                             "brave-browser", "chromium", "chromium-browser", "xdg-open"}) {
      const std::string path = home_ + "/bin/" + name;
      std::ofstream(path) << "#!/bin/sh\necho \"" << name << " $*\" >> " << home_
                          << "/browser.log\n";
      fs::permissions(path, fs::perms::owner_all);
    }
    std::ofstream(home_ + "/bin/lpstat") << "#!/bin/sh\nexit 1\n";
    fs::permissions(home_ + "/bin/lpstat", fs::perms::owner_all);
    // A folder with only the notifier: no browser and no opener can be found.
    fs::create_directories(home_ + "/bare");
    for (const char* folder : {"/bin/", "/bare/"}) {
      const std::string path = home_ + folder + "notify-send";
      std::ofstream(path) << "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done >> " << home_
                          << "/notify.log\n";
      fs::permissions(path, fs::perms::owner_all);
    }
  }
  void TearDown() override {
    for (const pid_t pid : browsers_) ::kill(pid, SIGKILL);
  }
  // Makes google-chrome a browser that keeps its window open: like Chromium it notes itself in
  // the profile's SingletonLock and stays running until the test ends it.
  void KeepWindowsOpen() {
    const std::string path = home_ + "/bin/google-chrome";
    std::ofstream(path)
        << "#!/bin/sh\necho \"google-chrome $*\" >> " << home_
        << "/browser.log\nfor a in \"$@\"; do case \"$a\" in --user-data-dir=*) "
           "/usr/bin/mkdir -p \"${a#*=}\"; /usr/bin/ln -sfn \"$(/usr/bin/uname "
           "-n)-$$\" \"${a#*=}/SingletonLock\";; esac; done\nexec /usr/bin/sleep 120\n";
    fs::permissions(path, fs::perms::owner_all);
  }
  // The process id a fake browser other than `before` noted in the profile, so the test can end
  // it.
  pid_t WindowBrowser(pid_t before = -1) {
    const fs::path lock = home_ + "/.cache/TarnwickAgent/browser-profile/SingletonLock";
    pid_t pid = -1;
    const bool noted = WaitUntil([&] {
      std::error_code ec;
      const std::string target = fs::read_symlink(lock, ec).string();
      if (ec) return false;
      pid = std::stoi(target.substr(target.rfind('-') + 1));
      return pid != before;
    });
    if (!noted) return -1;
    browsers_.push_back(pid);
    return pid;
  }
  // Only the notifier can be found.
  std::vector<std::string> BareEnv() const {
    std::vector<std::string> env = testing::PrivateHomeEnv(home_);
    env.push_back("PATH=" + home_ + "/bare");
    return env;
  }
  std::string BrowserLog() const { return ReadFile(home_ + "/browser.log"); }
  std::string NotifyLog() const { return ReadFile(home_ + "/notify.log"); }

  std::vector<pid_t> browsers_;  // fake browsers still running, ended after the test
};

// A desktop start that cannot serve its page says why in a notification too.
TEST_F(WebUIHostingTest, DesktopStartWithoutItsAddressNotifies) {
  Listener taken;
  const std::string taken_addr = "127.0.0.1:" + std::to_string(taken.Port());
  struct Case {
    const char* name;
    bool headless;
    std::string addr;
    std::string why;
  } const cases[] = {
      {"desktop, taken", false, taken_addr,
       "listen tcp " + taken_addr + ": bind: address already in use. Another program uses"},
      {"desktop, invalid", false, "nonsense",
       "listen tcp: address nonsense: missing port in address. Give -addr as host:port"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(home_ + "/notify.log");
    std::vector<std::string> args = {"-addr", c.addr};
    if (c.headless) args.insert(args.end(), {"-headless", "-config", ConfigDir() + "/config.json"});
    Agent agent(args, Env());
    ASSERT_TRUE(agent.Started());
    EXPECT_EQ(agent.Finish(), 1) << agent.Err();
    const std::string said = "The agent could not start: " + c.why;
    EXPECT_NE(agent.Err().find(said), std::string::npos) << agent.Err();
    const std::string log = ReadFile(ConfigDir() + "/agent.log");
    EXPECT_NE(log.find(" Web UI server stopped: " + c.why.substr(0, c.why.find(". "))),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(said), std::string::npos) << log;
    EXPECT_EQ(agent.Err().find("WARNING"), std::string::npos) << agent.Err();
    if (c.headless) {
      EXPECT_EQ(NotifyLog(), "");
    } else {
      EXPECT_NE(NotifyLog().find("\n" + said), std::string::npos) << NotifyLog();
      EXPECT_EQ(BrowserLog(), "") << "no window without a page";
    }
    EXPECT_FALSE(fs::exists(ConfigDir() + "/ui-address"));
  }
}

// The window runs on the agent's own profile with the launcher's class. While it is open a second
// start opens none (the browser would add a window); once it is closed, a second start opens it.
TEST_F(WebUIHostingTest, WindowOnItsOwnProfileAndOnlyOne) {
  KeepWindowsOpen();
  const int port = FreePort();
  const std::string addr = "127.0.0.1:" + std::to_string(port);
  const std::string profile = home_ + "/.cache/TarnwickAgent/browser-profile";
  Agent first({"-addr", addr}, Env());
  ASSERT_TRUE(first.Started());
  const pid_t window = WindowBrowser();
  ASSERT_GT(window, 0) << BrowserLog();
  EXPECT_NE(BrowserLog().find("google-chrome --app=http://" + addr + "/?code="), std::string::npos)
      << BrowserLog();
  EXPECT_NE(BrowserLog().find(" --window-size=1020,780 --user-data-dir=" + profile +
                              " --class=app.brellum.tarnwick-agent\n"),
            std::string::npos)
      << BrowserLog();
  EXPECT_EQ(testing::ModeOf(profile), 0700u);
  ASSERT_TRUE(Accepting(port));

  const std::string one_window = BrowserLog();
  Agent second({"-addr", addr}, Env());
  ASSERT_TRUE(second.Started());
  EXPECT_EQ(second.Finish(), 0) << second.Err();
  EXPECT_EQ(BrowserLog(), one_window);
  EXPECT_NE(NotifyLog().find("its window is open"), std::string::npos) << NotifyLog();

  // The window was closed (its browser ended): the next start opens it again.
  ::kill(window, SIGKILL);
  ASSERT_TRUE(WaitUntil([&] { return ::kill(window, 0) != 0; }));
  Agent third({"-addr", addr}, Env());
  ASSERT_TRUE(third.Started());
  EXPECT_EQ(third.Finish(), 0) << third.Err();
  ASSERT_GT(WindowBrowser(window), 0) << "a lock left by the closed window does not count";
  EXPECT_NE(BrowserLog().find("--user-data-dir=" + profile, one_window.size()), std::string::npos)
      << BrowserLog();

  first.Signal(SIGTERM);
  EXPECT_EQ(first.Finish(), 0) << first.Err();
}

// No browser and no opener: the notification tells the shop owner which address to open.
TEST_F(WebUIHostingTest, NoBrowserNotifiesTheAddress) {
  const int port = FreePort();
  const std::string url = "http://127.0.0.1:" + std::to_string(port);
  Agent agent({"-addr", "127.0.0.1:" + std::to_string(port)}, BareEnv());
  ASSERT_TRUE(agent.Started());
  ASSERT_TRUE(WaitUntil([&] { return NotifyLog().find(url) != std::string::npos; }))
      << NotifyLog() << agent.Err();
  EXPECT_NE(NotifyLog().find("No web browser could be opened. Open " + url + " in a browser"),
            std::string::npos)
      << NotifyLog();
  EXPECT_NE(NotifyLog().find("tarnwick-agent -url"), std::string::npos) << NotifyLog();
  EXPECT_EQ(NotifyLog().find("code="), std::string::npos) << "the one-time code stays private";
  EXPECT_NE(ReadFile(ConfigDir() + "/agent.log").find("open " + url + " in a browser"),
            std::string::npos);
  agent.Signal(SIGTERM);
  EXPECT_EQ(agent.Finish(), 0) << agent.Err();
}

TEST_F(WebUIHostingTest, StopWaitsAtMostTwoSecondsForARequest) {
  // A status request runs lpstat; this one hangs until the listing's own 4-second limit, so the
  // request is still in its handler when the stop comes.
  const std::string marker = home_ + "/lpstat.started";
  std::ofstream(home_ + "/bin/lpstat")
      << "#!/bin/sh\necho started > " << marker << "\nexec sleep 30\n";
  const std::string dir = home_ + "/c";
  fs::create_directories(dir);

  const int port = FreePort();
  Agent agent(
      {"-headless", "-config", dir + "/config.json", "-addr", "127.0.0.1:" + std::to_string(port)},
      Env());
  ASSERT_TRUE(agent.Started());
  ASSERT_TRUE(agent.WaitForStderr("  App UI : ")) << agent.Err();
  ASSERT_TRUE(Accepting(port)) << agent.Err();

  std::atomic<bool> answered = false;
  Thread status([port, dir, &answered] {
    httplib::Client cli = KeyedClient(port, dir);
    cli.set_read_timeout(std::chrono::seconds(20));
    answered = static_cast<bool>(cli.Get("/api/status"));
  });
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(marker); })) << agent.Err();
  const auto stop = Clock::now();
  agent.Signal(SIGTERM);
  EXPECT_EQ(agent.Finish(), 0) << agent.Err();
  const auto took = Clock::now() - stop;
  status.join();
  EXPECT_GE(took, milliseconds(1900)) << "the request in progress was given its 2 seconds";
  // Had the stop waited for the request, the listing's 4-second limit would have answered it.
  EXPECT_FALSE(answered) << "the request was not cut off";
  EXPECT_LT(took, milliseconds(3900)) << "well before the listing's own 4-second limit";
}

TEST_F(WebUIHostingTest, MinimizedSecondStartAndQuit) {
  const int port = FreePort();
  const std::string url = "http://127.0.0.1:" + std::to_string(port);
  const std::string log_path = ConfigDir() + "/agent.log";
  Agent first({"-minimized", "-addr", "127.0.0.1:" + std::to_string(port)}, Env());
  ASSERT_TRUE(first.Started());
  ASSERT_TRUE(WaitUntil([&] {
    return ReadFile(log_path).find("  App UI : ") != std::string::npos;
  })) << ReadFile(log_path);
  ASSERT_TRUE(Accepting(port)) << ReadFile(log_path);

  httplib::Client cli = KeyedClient(port, ConfigDir());
  auto status = cli.Get("/api/status");
  ASSERT_TRUE(status);
  EXPECT_EQ(status->status, 200);
  EXPECT_NE(status->body.find("\"system_printers\":[]"), std::string::npos) << status->body;

  // A second desktop start hands over: the window opens on its URL, nothing else is touched.
  const std::string log_before = ReadFile(log_path);
  Agent second({"-addr", "127.0.0.1:" + std::to_string(port)}, Env());
  ASSERT_TRUE(second.Started());
  EXPECT_EQ(second.Finish(), 0) << second.Err();
  EXPECT_EQ(second.Err(), "");
  ASSERT_TRUE(WaitUntil([&] { return !BrowserLog().empty(); }));
  EXPECT_EQ(BrowserLog().substr(0, BrowserLog().find(' ')), "google-chrome");
  // The window's address carries a code from the running agent, which gives it the session.
  const std::string app = " --app=" + url + "/?code=";
  const auto at = BrowserLog().find(app);
  ASSERT_NE(at, std::string::npos) << BrowserLog();
  const std::string code = BrowserLog().substr(at + app.size(), 32);
  EXPECT_EQ(BrowserLog().substr(at + app.size() + 32, 1), " ") << BrowserLog();
  httplib::Client browser("127.0.0.1", port);
  auto opened_page = browser.Get("/?code=" + code);
  ASSERT_TRUE(opened_page);
  EXPECT_NE(opened_page->get_header_value("Set-Cookie").find("HttpOnly"), std::string::npos);
  EXPECT_EQ(ReadFile(log_path), log_before);
  const std::size_t opened = BrowserLog().size();

  auto quit = cli.Post("/api/quit", "", "application/json");
  ASSERT_TRUE(quit);
  EXPECT_EQ(quit->body, "{\"ok\":true}\n");
  EXPECT_EQ(first.Finish(), 0) << first.Err();
  EXPECT_EQ(first.Err(), "") << "not headless: the log goes to the file only";
  EXPECT_NE(ReadFile(log_path).find(" User requested Quit from local Web UI.\n"),
            std::string::npos);
  EXPECT_EQ(BrowserLog().size(), opened) << "-minimized opened a window:\n" << BrowserLog();
}

// A key file made readable by hand: the next start keeps the key and makes the file private again.
TEST_F(WebUIHostingTest, PageKeyReadableByOthersIsMadePrivate) {
  const std::string dir = home_ + "/c";
  const std::vector<std::string> args = {"-headless", "-config", dir + "/config.json", "-addr",
                                         "127.0.0.1:0"};
  std::string key;
  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE(start);
    Agent agent(args, Env());
    ASSERT_TRUE(agent.WaitForStderr("  App UI : ")) << agent.Err();
    if (start == 0) {
      key = testing::AgentKey(dir);
      ASSERT_EQ(key.size(), 64u);
    } else {
      EXPECT_EQ(testing::AgentKey(dir), key);
      EXPECT_NE(agent.Err().find("Page key file " + dir + "/ui-key was readable by other users"),
                std::string::npos)
          << agent.Err();
    }
    EXPECT_EQ(testing::ModeOf(dir + "/ui-key"), 0600);
    agent.Signal(SIGTERM);
    EXPECT_EQ(agent.Finish(), 0) << agent.Err();
    fs::permissions(dir + "/ui-key", fs::perms::others_read | fs::perms::group_read,
                    fs::perm_options::add);
  }
}

}  // namespace
}  // namespace tarnwick::shell
