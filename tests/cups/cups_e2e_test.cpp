// End to end through a real CUPS: a private cupsd (its own configuration, spool and socket in a
// temporary folder) with a raw queue whose device is a socket backend pointing at a listener in
// this test, driven by the real lp and lpstat. Under CI=true a missing cupsd fails the suite.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/process.h"
#include "gdi/document.h"
#include "gdi/pdf.h"
#include "spooler/cups.h"
#include "spooler/printers.h"

extern char** environ;

namespace tarnwick::spooler {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kCupsd = "/usr/sbin/cupsd";
constexpr const char* kTools[] = {kCupsd, "/usr/sbin/lpadmin", "/usr/bin/lp", "/usr/bin/lpstat"};
constexpr const char* kQueue = "TarnwickTest";
constexpr auto kJobWait = 30s;

bool inCI() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string_view(ci) == "true";
}

void writeFile(const fs::path& path, const std::string& text) {
  std::ofstream out(path);
  out << text;
}

// A loopback "printer": accepts connections and keeps the bytes of each until its sender closes.
class FakePrinter {
 public:
  FakePrinter() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(fd_, 8) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      return;
    }
    port_ = ntohs(addr.sin_port);
    thread_ = std::jthread([this](std::stop_token stop) { serve(stop); });
  }
  ~FakePrinter() {
    thread_.request_stop();
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
  }

  int port() const { return port_; }

  // The n-th job's bytes (from 0) once it has fully arrived, or nothing after the wait.
  std::optional<std::string> job(std::size_t n, std::chrono::seconds wait = kJobWait) {
    std::unique_lock lock(mu_);
    if (!arrived_.wait_for(lock, wait, [&] { return jobs_.size() > n; })) return std::nullopt;
    return jobs_[n];
  }

 private:
  void serve(std::stop_token stop) {
    while (!stop.stop_requested()) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;  // 100 ms ticks let the stop request through
      const int conn = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (conn < 0) continue;
      std::string data;
      char buf[8192];
      while (!stop.stop_requested()) {
        pollfd c{conn, POLLIN, 0};
        if (::poll(&c, 1, 100) <= 0) continue;
        const ssize_t n = ::read(conn, buf, sizeof buf);
        if (n <= 0) break;
        data.append(buf, static_cast<std::size_t>(n));
      }
      ::close(conn);
      std::lock_guard lock(mu_);
      jobs_.push_back(std::move(data));
      arrived_.notify_all();
    }
  }

  int fd_ = -1;
  int port_ = 0;
  std::mutex mu_;
  std::condition_variable arrived_;
  std::vector<std::string> jobs_;
  std::jthread thread_;
};

// Passes every command to the real runner and keeps a copy of it.
class TeeRunner : public process::Runner {
 public:
  process::Outcome Run(const process::Command& command) override {
    calls.push_back(command);
    return process::SystemRunner().Run(command);
  }
  std::vector<process::Command> calls;
};

class CUPSEndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : kTools) {
      if (::access(tool, X_OK) == 0) continue;
      if (inCI()) FAIL() << tool << " is missing (install cups, cups-client, cups-bsd)";
      GTEST_SKIP() << tool << " is missing";
    }
    if (::geteuid() != 0) {
      if (inCI()) FAIL() << "a private cupsd needs root";
      GTEST_SKIP() << "a private cupsd needs root";
    }
    char tmpl[] = "/tmp/tarnwick-cups-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    // The backend runs as the unprivileged lp user and must reach the spool below this folder.
    fs::permissions(dir_, fs::perms(0755));
    for (const char* sub : {"spool", "tmp", "state", "cache", "log", "home"})
      fs::create_directory(dir_ / sub);
    fs::permissions(dir_ / "tmp", fs::perms(01777));
    const std::string d = dir_.string();
    writeFile(dir_ / "cups-files.conf",
              "ServerRoot " + d + "\nRequestRoot " + d + "/spool\nTempDir " + d +
                  "/tmp\nStateDir " + d + "/state\nCacheDir " + d + "/cache\nAccessLog " + d +
                  "/log/access_log\nErrorLog " + d + "/log/error_log\nPageLog " + d +
                  "/log/page_log\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\n"
                  "FileDevice Yes\nSystemGroup root\nSandboxing Relaxed\n");
    writeFile(dir_ / "cupsd.conf",
              "Listen " + d +
                  "/cups.sock\nBrowsing No\nWebInterface No\nDefaultAuthType None\n"
                  "LogLevel warn\n<Location />\n  Order allow,deny\n  Allow all\n</Location>\n");
    ::setenv("CUPS_SERVER", (d + "/cups.sock").c_str(), 1);
    ::setenv("HOME", (d + "/home").c_str(), 1);  // lp reads no ~/.cups of the real user

    startCupsd();
    ASSERT_GT(pid_, 0);
    ASSERT_TRUE(waitUntilRunning()) << log();
    ASSERT_GT(printer_.port(), 0);
    // A freshly started cupsd may still drop its first connections ("Unable to connect to
    // server") although it already answered lpstat -r; a few retries cover that window.
    process::Outcome added;
    for (int attempt = 0; attempt < 20; ++attempt) {
      added = process::SystemRunner().Run(process::Command{
          "lpadmin",
          {"-p", kQueue, "-E", "-v", "socket://127.0.0.1:" + std::to_string(printer_.port())},
          "",
          10s});
      if (added.status || added.output.find("Unable to connect") == std::string::npos) break;
      std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(added.status) << added.status.error().message << ": " << added.output << log();
  }

  void TearDown() override {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      const auto until = std::chrono::steady_clock::now() + 5s;
      while (::waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
          ::kill(pid_, SIGKILL);
          ::waitpid(pid_, &status, 0);
          break;
        }
        std::this_thread::sleep_for(20ms);
      }
    }
    if (!dir_.empty()) {
      std::error_code ignored;
      fs::remove_all(dir_, ignored);
    }
  }

  std::string log() const {
    std::ifstream in(dir_ / "log" / "error_log");
    return "\ncupsd error_log:\n" + std::string(std::istreambuf_iterator<char>(in), {});
  }

  FakePrinter printer_;

 private:
  void startCupsd() {
    const std::string conf = (dir_ / "cupsd.conf").string();
    const std::string files = (dir_ / "cups-files.conf").string();
    const std::string out = (dir_ / "log" / "cupsd.out").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<std::string> args = {kCupsd, "-f", "-c", conf, "-s", files};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (::posix_spawn(&pid_, kCupsd, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }

  // Polls `lpstat -r` until the scheduler answers; cupsd gives no other readiness signal.
  bool waitUntilRunning() {
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < until) {
      if (process::SystemRunner().Run(process::Command{"lpstat", {"-r"}, "", 2s}).status)
        return true;
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
      }
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  fs::path dir_;
  pid_t pid_ = -1;
};

TEST_F(CUPSEndToEnd, RawBytesArriveUnchanged) {
  // ESC @ (initialise), text, a NUL and a high byte, GS V 66 0 (feed and cut).
  const std::string ticket("\x1b@Order 1024\n\0\xff\x1dV\x42\x00", 18);
  ASSERT_TRUE(NewWindowsRawSpooler(kQueue)->WriteRaw("Order 1024", ticket));
  const auto got = printer_.job(0);
  ASSERT_TRUE(got.has_value()) << log();
  EXPECT_EQ(*got, ticket);
}

TEST_F(CUPSEndToEnd, DriverPDFArrivesUnchangedOnARawQueue) {
  TeeRunner runner;
  const gdi::Document doc = gdi::BuildLocalTestDocument(kQueue, "uid-e2e");
  ASSERT_TRUE(NewWindowsGDISpooler(kQueue, runner)->WriteDocument("Test page", doc));
  // A raw queue takes the 4x6 media options without complaint, so there is no second run.
  ASSERT_EQ(runner.calls.size(), 1u);
  EXPECT_EQ(runner.calls[0].args,
            (std::vector<std::string>{"-d", kQueue, "-t", "Test page", "-o", "media=Custom.4x6in",
                                      "-o", "fit-to-page"}));
  const auto got = printer_.job(0);
  ASSERT_TRUE(got.has_value()) << log();
  EXPECT_TRUE(got->starts_with("%PDF-"));
  EXPECT_EQ(*got, runner.calls[0].input);
}

TEST_F(CUPSEndToEnd, QueueIsListedAndUnknownQueueFails) {
  const auto names = ListSystemPrinters();
  ASSERT_TRUE(names.has_value());
  EXPECT_EQ(*names, std::vector<std::string>{kQueue});

  const Result<void> r = NewWindowsRawSpooler("NoSuchQueue")->WriteRaw("job", "x");
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().message.starts_with("CUPS lp(\"NoSuchQueue\") failed: exit status 1 ("))
      << r.error().message;
}

}  // namespace
}  // namespace tarnwick::spooler
