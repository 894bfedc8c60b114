// The web UI as the real tarnwick-agent program hosts it, in a private HOME with fake browsers on
// PATH: a taken address stops the agent, a stop does not wait long for a slow request, a minimised
// desktop start serves without a window, a second desktop start only opens the window, and quit
// through the API ends the agent.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace tarnwick::shell {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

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

// Waits until `ready` holds, checking every 20 ms; false at the limit.
template <class F>
bool eventually(F ready, milliseconds limit = kLimit) {
  const auto deadline = Clock::now() + limit;
  while (!ready()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(milliseconds(20));
  }
  return true;
}

sockaddr_in loopback(int port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<std::uint16_t>(port));
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return sa;
}

// A listening loopback socket on a free port; closed with the object.
struct Listener {
  explicit Listener(int backlog = 16) {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa = loopback(0);
    ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    ::listen(fd, backlog);
    socklen_t len = sizeof sa;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    port = ntohs(sa.sin_port);
  }
  ~Listener() { ::close(fd); }
  int fd = -1;
  int port = 0;
};

int freePort() { return Listener().port; }

// The agent program with its standard error on a pipe.
class Agent {
 public:
  Agent(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    int err[2];
    if (::pipe2(err, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> argv_text = {agentBinary()};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv, envp;
    for (auto& a : argv_text) argv.push_back(a.data());
    std::vector<std::string> env_text = env;
    for (auto& e : env_text) envp.push_back(e.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
    if (::posix_spawn(&pid_, argv[0], &actions, &attr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    ::close(err[1]);
    err_fd_ = err[0];
  }
  ~Agent() {
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (err_fd_ >= 0) ::close(err_fd_);
  }

  bool started() const { return pid_ > 0; }
  void signal(int sig) const { ::kill(pid_, sig); }

  bool waitForStderr(std::string_view needle) {
    const auto deadline = Clock::now() + kLimit;
    while (err_.find(needle) == std::string::npos)
      if (!pump(deadline)) return false;
    return true;
  }
  // Reads standard error to its end and reaps the agent; its exit status, or -1 at the limit.
  int finish() {
    const auto deadline = Clock::now() + kLimit;
    while (err_fd_ >= 0)
      if (!pump(deadline)) return -1;
    int status = 0;
    if (::waitpid(pid_, &status, 0) != pid_) return -1;
    reaped_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  const std::string& err() const { return err_; }

 private:
  bool pump(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
    if (left <= 0 || err_fd_ < 0) return false;
    pollfd p{err_fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) return false;
    char buf[4096];
    const ssize_t n = ::read(err_fd_, buf, sizeof buf);
    if (n > 0) {
      err_.append(buf, static_cast<std::size_t>(n));
    } else {
      ::close(err_fd_);
      err_fd_ = -1;
    }
    return true;
  }

  pid_t pid_ = -1;
  bool reaped_ = false;
  int err_fd_ = -1;
  std::string err_;
};

class WebUIHostingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tarnwick-hosting-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    home_ = tmpl;
    ASSERT_TRUE(fs::exists(agentBinary())) << agentBinary();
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
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(home_, ec);
  }
  std::vector<std::string> env() const {
    return {"HOME=" + home_, "XDG_CONFIG_HOME=" + home_ + "/xdg",
            "PATH=" + home_ + "/bin:/usr/bin:/bin"};
  }
  std::string configDir() const { return home_ + "/xdg/TarnwickAgent"; }
  std::string browserLog() const { return readAll(home_ + "/browser.log"); }

  std::string home_;
};

TEST_F(WebUIHostingTest, TakenAddressStopsTheAgent) {
  Listener taken;
  const std::string addr = "127.0.0.1:" + std::to_string(taken.port);
  Agent agent({"-headless", "-config", home_ + "/c/config.json", "-addr", addr}, env());
  ASSERT_TRUE(agent.started());
  EXPECT_EQ(agent.finish(), 0) << agent.err();
  EXPECT_NE(agent.err().find(" Web UI server stopped: listen tcp " + addr +
                             ": bind: address already in use\n"),
            std::string::npos)
      << agent.err();
  EXPECT_EQ(agent.err().find("WARNING"), std::string::npos) << agent.err();
}

TEST_F(WebUIHostingTest, StopWaitsAtMostTwoSecondsForARequest) {
  // A printer whose accept queue is full: the test print's connect hangs for its own 8 seconds.
  Listener printer(0);
  std::vector<int> fillers;
  for (int i = 0; i < 4; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in sa = loopback(printer.port);
    ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    fillers.push_back(fd);
  }
  const std::string dir = home_ + "/c";
  fs::create_directories(dir);
  std::ofstream(dir + "/config.json")
      << R"({"output_mode":"lan_9100","lan_host":"127.0.0.1","lan_port":)" << printer.port << "}";

  const int port = freePort();
  Agent agent(
      {"-headless", "-config", dir + "/config.json", "-addr", "127.0.0.1:" + std::to_string(port)},
      env());
  ASSERT_TRUE(agent.started());
  ASSERT_TRUE(agent.waitForStderr("  App UI : ")) << agent.err();

  std::thread print([port] {
    httplib::Client cli("127.0.0.1", port);
    cli.set_read_timeout(std::chrono::seconds(20));
    cli.Post("/api/test-print", "", "application/json");  // cut off by the stop
  });
  std::this_thread::sleep_for(milliseconds(500));  // the request is in its handler by now
  const auto stop = Clock::now();
  agent.signal(SIGTERM);
  EXPECT_EQ(agent.finish(), 0) << agent.err();
  const auto took = Clock::now() - stop;
  print.join();
  for (int fd : fillers) ::close(fd);
  EXPECT_GE(took, milliseconds(1900)) << "the request in progress was given its 2 seconds";
  EXPECT_LT(took, milliseconds(6000)) << "well before the print's own 8-second limit";
}

TEST_F(WebUIHostingTest, MinimizedSecondStartAndQuit) {
  const int port = freePort();
  const std::string url = "http://127.0.0.1:" + std::to_string(port);
  const std::string log_path = configDir() + "/agent.log";
  Agent first({"-minimized", "-addr", "127.0.0.1:" + std::to_string(port)}, env());
  ASSERT_TRUE(first.started());
  ASSERT_TRUE(eventually([&] {
    return readAll(log_path).find("  App UI : ") != std::string::npos;
  })) << readAll(log_path);

  httplib::Client cli("127.0.0.1", port);
  auto status = cli.Get("/api/status");
  ASSERT_TRUE(status);
  EXPECT_EQ(status->status, 200);
  EXPECT_NE(status->body.find("\"system_printers\":[]"), std::string::npos) << status->body;

  // A second desktop start hands over: the window opens on its URL, nothing else is touched.
  const std::string log_before = readAll(log_path);
  Agent second({"-addr", "127.0.0.1:" + std::to_string(port)}, env());
  ASSERT_TRUE(second.started());
  EXPECT_EQ(second.finish(), 0) << second.err();
  EXPECT_EQ(second.err(), "");
  ASSERT_TRUE(eventually([&] { return !browserLog().empty(); }));
  EXPECT_EQ(browserLog().substr(0, browserLog().find(' ')), "google-chrome");
  EXPECT_NE(browserLog().find(" --app=" + url + " "), std::string::npos) << browserLog();
  EXPECT_EQ(readAll(log_path), log_before);
  const std::size_t opened = browserLog().size();

  auto quit = cli.Post("/api/quit", "", "application/json");
  ASSERT_TRUE(quit);
  EXPECT_EQ(quit->body, "{\"ok\":true}\n");
  EXPECT_EQ(first.finish(), 0) << first.err();
  EXPECT_EQ(first.err(), "") << "not headless: the log goes to the file only";
  EXPECT_NE(readAll(log_path).find(" User requested Quit from local Web UI.\n"), std::string::npos);
  EXPECT_EQ(browserLog().size(), opened) << "-minimized opened a window:\n" << browserLog();
}

}  // namespace
}  // namespace tarnwick::shell
