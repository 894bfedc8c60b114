// Runs the real tarnwick-agent program in a private HOME and checks what a user sees: the version
// line, exit statuses, the log on standard error and in agent.log, and the stop on a signal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "base/platform.h"

extern char** environ;

namespace tarnwick::shell {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

constexpr milliseconds kLimit{20000};  // generous for sanitizer builds; never reached when sound

std::string agentBinary() {
#ifdef TARNWICK_AGENT_BINARY
  return TARNWICK_AGENT_BINARY;
#else
  const char* dir = std::getenv("TARNWICK_BUILD_DIR");
  return std::string(dir ? dir : ".") + "/tarnwick-agent";
#endif
}

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// One started agent with its standard output and error on pipes.
class Child {
 public:
  Child(const std::vector<std::string>& args, const std::vector<std::string>& env_overrides) {
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

    std::vector<std::string> argv_text = {agentBinary()};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<std::string> env_text;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string_view entry = *e;
      bool overridden = false;
      for (const auto& o : env_overrides)
        overridden = overridden || entry.starts_with(o.substr(0, o.find('=') + 1));
      if (!overridden) env_text.emplace_back(entry);
    }
    env_text.insert(env_text.end(), env_overrides.begin(), env_overrides.end());
    std::vector<char*> argv, envp;
    for (auto& a : argv_text) argv.push_back(a.data());
    for (auto& e : env_text) envp.push_back(e.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);

    // The child starts with nothing blocked, as from a shell.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
    if (::posix_spawn(&pid_, argv[0], &actions, &attr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    out_fd_ = out[0];
    err_fd_ = err[0];
  }
  ~Child() {
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_fd_ >= 0) ::close(out_fd_);
    if (err_fd_ >= 0) ::close(err_fd_);
  }

  bool started() const { return pid_ > 0; }
  void signal(int sig) const { ::kill(pid_, sig); }

  // Reads standard error until it holds `needle`; false at the time limit or end of output.
  bool waitForStderr(std::string_view needle) {
    const auto deadline = Clock::now() + kLimit;
    while (err_.find(needle) == std::string::npos) {
      if (!pump(deadline)) return false;
    }
    return true;
  }

  // Reads both outputs to their end and reaps the child; the exit status, or -1 at the limit.
  int finish() {
    const auto deadline = Clock::now() + kLimit;
    while (out_fd_ >= 0 || err_fd_ >= 0) {
      if (!pump(deadline)) break;
    }
    if (out_fd_ >= 0 || err_fd_ >= 0) return -1;  // still running: the destructor kills it
    int status = 0;
    if (::waitpid(pid_, &status, 0) != pid_) return -1;
    reaped_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  const std::string& out() const { return out_; }
  const std::string& err() const { return err_; }

 private:
  // One wait for data on either pipe; false when the deadline passed or both are closed.
  bool pump(Clock::time_point deadline) {
    pollfd fds[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
    if (left <= 0 || (out_fd_ < 0 && err_fd_ < 0)) return false;
    if (::poll(fds, 2, static_cast<int>(left)) <= 0) return false;
    drain(fds[0], out_fd_, out_);
    drain(fds[1], err_fd_, err_);
    return true;
  }
  static void drain(const pollfd& p, int& fd, std::string& into) {
    if (fd < 0 || p.revents == 0) return;
    char buf[4096];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      into.append(buf, static_cast<std::size_t>(n));
    } else {
      ::close(fd);
      fd = -1;
    }
  }

  pid_t pid_ = -1;
  bool reaped_ = false;
  int out_fd_ = -1, err_fd_ = -1;
  std::string out_, err_;
};

class AgentBinaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tarnwick-agent-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    home_ = tmpl;
    ASSERT_TRUE(fs::exists(agentBinary())) << agentBinary();
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(home_, ec);
  }
  std::vector<std::string> env() const {
    return {"HOME=" + home_, "XDG_CONFIG_HOME=" + home_ + "/xdg"};
  }
  std::vector<fs::path> filesUnderHome() const {
    std::vector<fs::path> found;
    for (const auto& e : fs::recursive_directory_iterator(home_)) found.push_back(e.path());
    return found;
  }
  std::string home_;
};

const std::regex kLogLine(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} [^\n]*\n)");

std::vector<std::string> lines(const std::string& text) {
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
    Child agent(args, env());
    ASSERT_TRUE(agent.started());
    EXPECT_EQ(agent.finish(), 0);
    EXPECT_EQ(agent.out(), "Tarnwick Local Print Agent v1.0.3 (" + std::string(platform::OSName()) +
                               "/" + std::string(platform::ArchName()) + ")\n");
    EXPECT_EQ(agent.err(), "");
    EXPECT_TRUE(filesUnderHome().empty());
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
    Child agent(c.args, env());
    ASSERT_TRUE(agent.started());
    EXPECT_EQ(agent.finish(), c.status);
    EXPECT_EQ(agent.out(), "");
    EXPECT_TRUE(agent.err().starts_with(c.err_start)) << agent.err();
    EXPECT_NE(agent.err().find("\n  -version\n    \tPrint version and exit\n"), std::string::npos);
    EXPECT_TRUE(filesUnderHome().empty());
  }
}

TEST_F(AgentBinaryTest, UnreadableConfigStopsWithStatusOne) {
  const std::string dir = home_ + "/c";
  fs::create_directories(dir);
  { std::ofstream(dir + "/config.json") << "{\"lan_port\": \"9100\"}"; }
  Child agent({"-headless", "-config", dir + "/config.json", "-addr", "127.0.0.1:0"}, env());
  ASSERT_TRUE(agent.started());
  EXPECT_EQ(agent.finish(), 1);
  EXPECT_TRUE(std::regex_match(agent.err(), kLogLine)) << agent.err();
  EXPECT_NE(agent.err().find(" Failed to load config: json: cannot decode"), std::string::npos)
      << agent.err();
  EXPECT_FALSE(fs::exists(dir + "/agent.log"));
  EXPECT_EQ(readAll(dir + "/config.json"), "{\"lan_port\": \"9100\"}");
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

    Child agent(args, env());
    ASSERT_TRUE(agent.started());
    ASSERT_TRUE(agent.waitForStderr("  App UI : http://127.0.0.1:0\n")) << agent.err();
    agent.signal(c.signal);
    ASSERT_TRUE(agent.waitForStderr("shutting down")) << agent.err();
    agent.signal(c.signal);
    EXPECT_EQ(agent.finish(), 0) << agent.err();

    const std::string shutdown_line =
        " Received " + c.description + ", shutting down Tarnwick Local Agent...\n";
    const std::string log = readAll(dir + "/agent.log");
    EXPECT_EQ(log, agent.err()) << "every line on standard error and in agent.log";
    std::size_t shutdown_lines = 0;
    for (const std::string& line : lines(log)) {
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
