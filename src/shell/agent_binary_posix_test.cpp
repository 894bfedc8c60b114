// The real tarnwick-agent program's stop on a signal and the closing of a settings folder open
// to other users: signals and file modes exist on Linux and macOS only.
#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "shell/agent_binary_testing.h"
#include "testing/files.h"
#include "testing/pattern.h"

namespace tarnwick::shell {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;

// A headless agent logs every line to both places and stops in order on the first signal; a
// second one during the stop changes nothing.
TEST_F(AgentBinaryTest, HeadlessRunStopsOnFirstSignal) {
  struct Case {
    const char* name;
    int signal;
    std::string description;
    bool own_config;  // -config given, else the default settings folder
  };
  const Case kCases[] = {
      {"SIGINT, own config", SIGINT, "interrupt", true},
      {"SIGTERM, default folder", SIGTERM, "terminated", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string dir = c.own_config ? home_ + "/own" : home_ + "/xdg/TarnwickAgent";
    std::vector<std::string> args = {"-headless", "-addr", "127.0.0.1:0"};
    if (c.own_config) args.insert(args.end(), {"-config", dir + "/config.json"});

    Child agent(args, Env());
    ASSERT_TRUE(agent.Started());
    ASSERT_TRUE(agent.WaitForStderr("  App UI : http://127.0.0.1:0\n")) << agent.Err();
    agent.Signal(c.signal);
    ASSERT_TRUE(agent.WaitForStderr("shutting down")) << agent.Err();
    agent.Signal(c.signal);
    EXPECT_EQ(agent.Finish(), 0) << agent.Err();

    const std::string shutdown_line =
        " Received " + c.description + ", shutting down Tarnwick Local Agent...\n";
    const std::string log = ReadFile(dir + "/agent.log");
    EXPECT_EQ(log, agent.Err()) << "every line on standard error and in agent.log";
    std::size_t shutdown_lines = 0;
    for (const std::string& line : Lines(log)) {
      EXPECT_TRUE(testing::WholeMatch(line, kLogLine)) << line;
      if (line.ends_with(shutdown_line)) ++shutdown_lines;
    }
    EXPECT_EQ(shutdown_lines, 1u) << log;
    EXPECT_NE(log.find("  Config : " + dir + "/config.json\n"), std::string::npos) << log;
    EXPECT_EQ(testing::ModeOf(dir), 0700u);
    EXPECT_EQ(testing::ModeOf(dir + "/config.json"), 0600u);
  }
}

// A settings folder open to others is closed at start, and said so once.
TEST_F(AgentBinaryTest, SettingsFolderOpenToOthersIsClosedAtStart) {
  const std::string dir = home_ + "/xdg/TarnwickAgent";
  fs::create_directories(dir);
  fs::permissions(dir, fs::perms(0755));
  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE(start);
    Child agent({"-headless", "-addr", "127.0.0.1:0"}, Env());
    ASSERT_TRUE(agent.Started());
    ASSERT_TRUE(agent.WaitForStderr("  App UI : http://127.0.0.1:0\n")) << agent.Err();
    agent.Signal(SIGTERM);
    EXPECT_EQ(agent.Finish(), 0) << agent.Err();
    const bool said =
        agent.Err().find(" Settings folder " + dir +
                         " was open to other users; its mode is now 0700\n") != std::string::npos;
    EXPECT_EQ(said, start == 0) << agent.Err();
    EXPECT_EQ(testing::ModeOf(dir), 0700u);
  }
}

}  // namespace
}  // namespace tarnwick::shell
