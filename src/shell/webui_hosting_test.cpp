// The web UI as the real tarnwick-agent program hosts it, in a private HOME with fake browsers on
// PATH: a taken address stops the agent, a stop does not wait long for a slow request, a minimised
// desktop start serves without a window, a second desktop start only opens the window (with a
// one-time code), the page key and `-url`, and quit through the API ends the agent.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "base/thread.h"
#include "shell/options.h"
#include "testing/agent_key.h"
#include "testing/built_program.h"
#include "testing/child_process.h"
#include "testing/files.h"
#include "testing/loopback.h"
#include "testing/temp_dir.h"
#include "testing/wait.h"

#ifndef TARNWICK_AGENT_BINARY
#define TARNWICK_AGENT_BINARY nullptr
#endif

namespace tarnwick::shell {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using testing::ReadFile;
using testing::WaitUntil;

const std::string kAgent = testing::BuiltProgram(TARNWICK_AGENT_BINARY, "tarnwick-agent");

using testing::FreePort;
using testing::Listener;
using testing::LoopbackAddress;

// The agent logs its address a moment after the server task starts, not once it accepts: on a
// busy machine the first connection may come before the listen.
bool Accepting(int port) {
  return WaitUntil([port] {
    const int fd = testing::ConnectLoopback(port);
    if (fd >= 0) ::close(fd);
    return fd >= 0;
  });
}

// The agent program with `env` as its whole environment and its standard error captured, and
// its standard output when asked.
struct Agent : testing::ChildProcess {
  Agent(std::vector<std::string> args, std::vector<std::string> env,
        testing::Stream out = testing::Stream::Discard)
      : ChildProcess(kAgent, std::move(args),
                     testing::ChildOptions()
                         .WithEnv(std::move(env), testing::EnvBase::Only)
                         .WithStdout(out)) {}
};

// A loopback client of the agent's API that carries the key of the agent in `settings_folder`.
httplib::Client KeyedClient(int port, const std::string& settings_folder) {
  httplib::Client cli("127.0.0.1", port);
  cli.set_default_headers({{testing::kAgentKeyHeader, testing::AgentKey(settings_folder)}});
  return cli;
}

class WebUIHostingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kAgent)) << kAgent;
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
  }
  std::vector<std::string> Env() const {
    return {"HOME=" + home_, "XDG_CONFIG_HOME=" + home_ + "/xdg",
            "PATH=" + home_ + "/bin:/usr/bin:/bin"};
  }
  std::string ConfigDir() const { return home_ + "/xdg/TarnwickAgent"; }
  std::string BrowserLog() const { return ReadFile(home_ + "/browser.log"); }

  const testing::TempDir dir_{"tarnwick-hosting"};
  const std::string home_ = dir_.Str();
};

TEST_F(WebUIHostingTest, TakenAddressStopsTheAgent) {
  Listener taken;
  const std::string addr = "127.0.0.1:" + std::to_string(taken.Port());
  Agent agent({"-headless", "-config", home_ + "/c/config.json", "-addr", addr}, Env());
  ASSERT_TRUE(agent.Started());
  EXPECT_EQ(agent.Finish(), 0) << agent.Err();
  EXPECT_NE(agent.Err().find(" Web UI server stopped: listen tcp " + addr +
                             ": bind: address already in use\n"),
            std::string::npos)
      << agent.Err();
  EXPECT_EQ(agent.Err().find("WARNING"), std::string::npos) << agent.Err();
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

// The key is made once, private, and kept across starts; `-url` prints an address that opens the
// page, and says plainly when no agent runs.
TEST_F(WebUIHostingTest, PageKeyAndUrlOption) {
  const std::string dir = home_ + "/c";
  const std::string config = dir + "/config.json";
  const int port = FreePort();
  const std::string addr = "127.0.0.1:" + std::to_string(port);
  const auto start = [&] {
    auto agent = std::make_unique<Agent>(
        std::vector<std::string>{"-headless", "-config", config, "-addr", addr}, Env());
    EXPECT_TRUE(agent->WaitForStderr("  App UI : ")) << agent->Err();
    return agent;
  };
  const auto url = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = {"-url", "-config", config};
    args.insert(args.end(), extra.begin(), extra.end());
    Agent asking(args, Env(), testing::Stream::Capture);
    const int status = asking.Finish();
    return std::tuple{status, asking.Out(), asking.Err()};
  };

  auto agent = start();
  const std::string key = testing::AgentKey(dir);
  ASSERT_EQ(key.size(), 64u);
  EXPECT_EQ(testing::ModeOf(dir + "/ui-key"), 0600);

  for (const auto& extra : {std::vector<std::string>{}, std::vector<std::string>{"-addr", addr}}) {
    SCOPED_TRACE(extra.empty() ? "address noted by the agent" : "address given");
    const auto [status, out, err] = url(extra);
    EXPECT_EQ(status, 0) << err;
    const std::string prefix = "http://" + addr + "/?code=";
    ASSERT_TRUE(out.starts_with(prefix)) << out;
    EXPECT_TRUE(out.ends_with("\n")) << out;
    httplib::Client browser("127.0.0.1", port);
    const std::string origin = "http://" + addr;
    auto page = browser.Get(out.substr(origin.size(), out.size() - origin.size() - 1));
    ASSERT_TRUE(page);
    const std::string cookie = page->get_header_value("Set-Cookie");
    ASSERT_FALSE(cookie.empty());
    auto status_reply =
        browser.Get("/api/status", {{"Cookie", cookie.substr(0, cookie.find(';'))}});
    ASSERT_TRUE(status_reply);
    EXPECT_EQ(status_reply->status, 200);
  }

  agent->Signal(SIGTERM);
  EXPECT_EQ(agent->Finish(), 0) << agent->Err();
  for (const auto& extra : {std::vector<std::string>{}, std::vector<std::string>{"-addr", addr}}) {
    const auto [status, out, err] = url(extra);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(out, "");
    EXPECT_NE(err.find("No Tarnwick Local Print Agent is running at " +
                       (extra.empty() ? std::string(kDefaultAddr) : addr)),
              std::string::npos)
        << err;
  }
  {
    const auto [status, out, err] = url({"-config", home_ + "/never/config.json"});
    EXPECT_EQ(status, 1);
    EXPECT_NE(err.find("has run with these settings"), std::string::npos) << err;
  }

  // Made readable by hand: the next start keeps the key and makes the file private again.
  fs::permissions(dir + "/ui-key", fs::perms::others_read | fs::perms::group_read,
                  fs::perm_options::add);
  agent = start();
  EXPECT_EQ(testing::AgentKey(dir), key);
  EXPECT_EQ(testing::ModeOf(dir + "/ui-key"), 0600);
  EXPECT_NE(agent->Err().find("Page key file " + dir + "/ui-key was readable by other users"),
            std::string::npos)
      << agent->Err();
  agent->Signal(SIGTERM);
  EXPECT_EQ(agent->Finish(), 0) << agent->Err();
}

}  // namespace
}  // namespace tarnwick::shell
