// Runs the real tarnwick-agent program in a private HOME and checks what a user sees: the version
// line, exit statuses, the log on standard error and in agent.log, and the stop on a signal.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "testing/built_program.h"
#include "testing/child_process.h"
#include "testing/files.h"
#include "testing/temp_dir.h"

#ifndef TARNWICK_AGENT_BINARY
#define TARNWICK_AGENT_BINARY nullptr
#endif

namespace tarnwick::shell {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;

const std::string kAgent = testing::BuiltProgram(TARNWICK_AGENT_BINARY, "tarnwick-agent");

// One started agent with its standard output and error captured.
struct Child : testing::ChildProcess {
  Child(std::vector<std::string> args, std::vector<std::string> env)
      : ChildProcess(kAgent, std::move(args), testing::ChildOptions().WithEnv(std::move(env))) {}
};

class AgentBinaryTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(fs::exists(kAgent)) << kAgent; }
  std::vector<std::string> Env() const {
    return {"HOME=" + home_, "XDG_CONFIG_HOME=" + home_ + "/xdg"};
  }
  std::vector<fs::path> FilesUnderHome() const {
    std::vector<fs::path> found;
    for (const auto& e : fs::recursive_directory_iterator(home_)) found.push_back(e.path());
    return found;
  }
  const testing::TempDir dir_{"tarnwick-agent"};
  const std::string home_ = dir_.Str();
};

const std::regex kLogLine(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} [^\n]*\n)");

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    const auto end = text.find('\n', start);
    out.push_back(text.substr(start, end - start + 1));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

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
    EXPECT_EQ(agent.Out(), "Tarnwick Local Print Agent v1.0.3 (" + std::string(platform::OSName()) +
                               "/" + std::string(platform::ArchName()) + ")\n");
    EXPECT_EQ(agent.Err(), "");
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
    EXPECT_EQ(agent.Out(), "");
    EXPECT_TRUE(agent.Err().starts_with(c.err_start)) << agent.Err();
    EXPECT_NE(agent.Err().find("\n  -version\n    \tPrint version and exit\n"), std::string::npos);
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
  EXPECT_TRUE(std::regex_match(agent.Err(), kLogLine)) << agent.Err();
  EXPECT_NE(agent.Err().find(" Failed to load config: json: cannot decode"), std::string::npos)
      << agent.Err();
  EXPECT_FALSE(fs::exists(dir + "/agent.log"));
  EXPECT_EQ(ReadFile(dir + "/config.json"), "{\"lan_port\": \"9100\"}");
}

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
      EXPECT_TRUE(std::regex_match(line, kLogLine)) << line;
      if (line.ends_with(shutdown_line)) ++shutdown_lines;
    }
    EXPECT_EQ(shutdown_lines, 1u) << log;
    EXPECT_NE(log.find("  Config : " + dir + "/config.json\n"), std::string::npos) << log;
    EXPECT_FALSE(fs::exists(dir + "/config.json")) << "starting never writes the settings";
  }
}

}  // namespace
}  // namespace tarnwick::shell
