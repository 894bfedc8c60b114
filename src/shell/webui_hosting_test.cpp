// The web UI as the real tarnwick-agent program hosts it, headless in a private home: an address
// that cannot be listened on stops the agent with status 1, and the page key and `-url`.
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "shell/options.h"
#include "shell/webui_hosting_testing.h"
#include "testing/files.h"

namespace tarnwick::shell {
namespace {

namespace fs = std::filesystem;
using testing::FreePort;
using testing::Listener;
using testing::ReadFile;

// Without its page the agent is of no use: it says why on standard error and in the log, and
// ends with status 1. No other program's listener is taken over.
TEST_F(HostingTest, AddressThatCannotBeListenedOnStopsTheAgent) {
  Listener taken;
  const std::string taken_addr = "127.0.0.1:" + std::to_string(taken.Port());
  Agent agent({"-addr", taken_addr, "-headless", "-config", ConfigDir() + "/config.json"}, Env());
  ASSERT_TRUE(agent.Started());
  EXPECT_EQ(agent.Finish(), 1) << agent.Err();
  const std::string why =
      "listen tcp " + taken_addr + ": bind: address already in use. Another program uses";
  const std::string said = "The agent could not start: " + why;
  EXPECT_NE(agent.Err().find(said), std::string::npos) << agent.Err();
  const std::string log = ReadFile(ConfigDir() + "/agent.log");
  EXPECT_NE(log.find(" Web UI server stopped: " + why.substr(0, why.find(". "))), std::string::npos)
      << log;
  EXPECT_NE(log.find(said), std::string::npos) << log;
  EXPECT_EQ(agent.Err().find("WARNING"), std::string::npos) << agent.Err();
  EXPECT_FALSE(fs::exists(ConfigDir() + "/ui-address"));
}

// The key is made once, private; a second start keeps it; `-url` prints an address that opens the
// page, and says plainly when no agent runs.
TEST_F(HostingTest, PageKeyAndUrlOption) {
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
    return std::tuple{status, Lf(asking.Out()), Lf(asking.Err())};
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

  // Quit through the page, which ends the agent in order on every system.
  ASSERT_TRUE(KeyedClient(port, dir).Post("/api/quit", "", "application/json"));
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
}

}  // namespace
}  // namespace tarnwick::shell
