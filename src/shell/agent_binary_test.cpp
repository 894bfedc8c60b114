// Runs the real tarnwick-agent program in a private HOME and checks what a user sees: the version
// line, exit statuses, the log on standard error, and the device UID kept across starts.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "shell/agent_binary_testing.h"
#include "testing/files.h"
#include "testing/pattern.h"

namespace tarnwick::shell {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;

TEST_F(AgentBinaryTest, VersionPrintsOneLineAndTouchesNothing) {
  const std::string config = home_ + "/c/config.json";
  const std::vector<std::vector<std::string>> kArgs = {
      {"-version"},
      {"--version", "-headless", "-config", config, "-addr=127.0.0.1:0"},
      {"-minimized", "-version=true"},
  };
  for (const auto& args : kArgs) {
    SCOPED_TRACE(args.front());
    Child agent(args, Env());
    ASSERT_TRUE(agent.Started());
    EXPECT_EQ(agent.Finish(), 0);
    EXPECT_EQ(Lf(agent.Out()), "Tarnwick Local Print Agent v1.0.3 (" +
                                   std::string(platform::OSName()) + "/" +
                                   std::string(platform::ArchName()) + ")\n");
    EXPECT_EQ(Lf(agent.Err()), "");
    EXPECT_TRUE(FilesUnderHome().empty());
  }
}

TEST_F(AgentBinaryTest, CommandLineErrorsAndHelp) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err_start;
  };
  const Case kCases[] = {
      {{"-port", "1"}, 2, "flag provided but not defined: -port\nUsage of "},
      {{"-addr"}, 2, "flag needs an argument: -addr\nUsage of "},
      {{"-h"}, 0, "Usage of "},
      {{"-help", "-version"}, 0, "Usage of "},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.args.front());
    Child agent(c.args, Env());
    ASSERT_TRUE(agent.Started());
    EXPECT_EQ(agent.Finish(), c.status);
    EXPECT_EQ(Lf(agent.Out()), "");
    EXPECT_TRUE(Lf(agent.Err()).starts_with(c.err_start)) << Lf(agent.Err());
    EXPECT_NE(Lf(agent.Err()).find("\n  -version\n    \tPrint version and exit\n"),
              std::string::npos);
    EXPECT_TRUE(FilesUnderHome().empty());
  }
}

TEST_F(AgentBinaryTest, UnreadableConfigStopsWithStatusOne) {
  const std::string dir = home_ + "/c";
  fs::create_directories(dir);
  { std::ofstream(dir + "/config.json") << "{\"lan_port\": \"9100\"}"; }
  Child agent({"-headless", "-config", dir + "/config.json", "-addr", "127.0.0.1:0"}, Env());
  ASSERT_TRUE(agent.Started());
  EXPECT_EQ(agent.Finish(), 1);
  EXPECT_TRUE(testing::WholeMatch(Lf(agent.Err()), kLogLine)) << Lf(agent.Err());
  EXPECT_NE(Lf(agent.Err()).find(" Failed to load config: json: cannot decode"), std::string::npos)
      << Lf(agent.Err());
  EXPECT_FALSE(fs::exists(dir + "/agent.log"));
  EXPECT_EQ(ReadFile(dir + "/config.json"), "{\"lan_port\": \"9100\"}");
}

// The store tells devices apart by their UID: the one made up at the first start is saved at once
// (an agent ended without its stop keeps it) and read back by every later start.
TEST_F(AgentBinaryTest, FirstStartSavesTheDeviceUID) {
  const std::string dir = home_ + "/xdg/TarnwickAgent";
  std::string first_uid;
  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE(start);
    Child agent({"-headless", "-addr", "127.0.0.1:0"}, Env());
    ASSERT_TRUE(agent.Started());
    ASSERT_TRUE(agent.WaitForStderr("  App UI : http://127.0.0.1:0")) << agent.Err();
    agent.Stop(std::chrono::milliseconds(0));
    const std::string err = Lf(agent.Err());

    const std::string settings = ReadFile(dir + "/config.json");
    const auto uid = testing::FirstMatch(settings, R"re("device_uid": "(agent-[^"]+)")re");
    ASSERT_TRUE(uid) << settings;
    if (start == 0) {
      first_uid = uid[1];
      EXPECT_NE(err.find(" Device UID " + first_uid + " saved to "), std::string::npos) << err;
    } else {
      EXPECT_EQ(uid[1], first_uid);
      EXPECT_EQ(err.find("Device UID"), std::string::npos) << "nothing new to save";
    }
  }
}

}  // namespace
}  // namespace tarnwick::shell
