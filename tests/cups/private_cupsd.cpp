/*
 * Runs a throwaway CUPS scheduler for a test and drives it through the command-line tools. The
 * constructor lays out the folder, writes both configuration files and points the environment at
 * the socket inside it; Start then launches cupsd on those files and polls until it answers.
 * AddRawQueue and Run need that answering scheduler, since the tools they launch talk to it.
 * Failures come back as text with the scheduler's error log appended, and nullopt means success.
 */
#include "private_cupsd.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "process/process.h"
#include "testing/files.h"

namespace tarnwick::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kCupsd = "/usr/sbin/cupsd";
constexpr const char* kTools[] = {kCupsd,
                                  "/usr/sbin/lpadmin",
                                  "/usr/sbin/cupsdisable",
                                  "/usr/sbin/cupsreject",
                                  "/usr/sbin/cupsenable",
                                  "/usr/bin/lp",
                                  "/usr/bin/lpstat"};

}  // namespace

bool InCI() {
  const char* ci = std::getenv("CI");
  // Only the exact text "true" counts, so CI=1 or CI=TRUE gives false; the null check must come
  // first because a string_view cannot be built from null.
  return ci != nullptr && std::string_view(ci) == "true";
}

std::string PrivateCupsd::Missing() {
  for (const char* tool : kTools) {
    if (::access(tool, X_OK) != 0) return std::string(tool) + " is missing";
  }
  if (::geteuid() != 0) return "a private cupsd needs root";
  return "";
}

PrivateCupsd::PrivateCupsd() {
  // The backend runs as the unprivileged lp user and must reach the spool below this folder.
  fs::permissions(dir_.Path(), fs::perms(0755));
  for (const char* sub : {"spool", "tmp", "state", "cache", "log", "home"})
    fs::create_directory(dir_ / sub);
  // Set explicitly because the umask would trim the mode at creation; the sticky bit lets any user
  // create files here but not delete those of others.
  fs::permissions(dir_ / "tmp", fs::perms(01777));
  const std::string d = dir_.Str();
  // Everything cupsd writes is redirected below the folder, while its programs and data still come
  // from the installed CUPS. Log() reads the ErrorLog path named here.
  dir_.Write("cups-files.conf",
             "ServerRoot " + d + "\nRequestRoot " + d + "/spool\nTempDir " + d + "/tmp\nStateDir " +
                 d + "/state\nCacheDir " + d + "/cache\nAccessLog " + d +
                 "/log/access_log\nErrorLog " + d + "/log/error_log\nPageLog " + d +
                 "/log/page_log\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\n"
                 "FileDevice Yes\nSystemGroup root\nSandboxing Relaxed\n");
  dir_.Write("cupsd.conf", "Listen " + d +
                               "/cups.sock\nBrowsing No\nWebInterface No\nDefaultAuthType None\n"
                               "LogLevel warn\n<Location />\n  Order allow,deny\n  Allow all\n"
                               "</Location>\n");
  env_.Set("CUPS_SERVER", d + "/cups.sock");
  env_.Set("HOME", d + "/home");  // the CUPS tools read no ~/.cups of the real user
}

PrivateCupsd::~PrivateCupsd() {
  // Empty if Start was never called. This body runs before the members are destroyed, so cupsd
  // stops while its folder still exists.
  if (cupsd_) cupsd_->Stop(5s);
}

std::optional<std::string> PrivateCupsd::Start() {
  // With -f cupsd stays in the foreground, so the child held here remains the scheduler itself and
  // Running and Stop act on it.
  cupsd_.emplace(kCupsd,
                 std::vector<std::string>{"-f", "-c", (dir_ / "cupsd.conf").string(), "-s",
                                          (dir_ / "cups-files.conf").string()},
                 ChildOptions().WithOutputFile((dir_ / "log" / "cupsd.out").string()));
  if (!cupsd_->Started()) return "cupsd did not start";
  // cupsd gives no readiness signal but answering `lpstat -r`.
  const auto until = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < until) {
    if (process::SystemRunner().Run(process::Command{"lpstat", {"-r"}, "", 2s}).status)
      return std::nullopt;
    // A cupsd that has exited, for example over a bad configuration, ends the wait at once instead
    // of using up the 20 seconds.
    if (!cupsd_->Running()) break;
    std::this_thread::sleep_for(50ms);
  }
  return "cupsd did not answer" + Log();
}

std::optional<std::string> PrivateCupsd::AddRawQueue(std::string_view name, int port) {
  // A freshly started cupsd may still drop its first connections ("Unable to connect to
  // server") although it already answered lpstat -r; a few retries cover that window.
  process::Outcome added;
  for (int attempt = 0; attempt < 20; ++attempt) {
    added = process::SystemRunner().Run(process::Command{
        "lpadmin",
        {"-p", std::string(name), "-E", "-v", "socket://127.0.0.1:" + std::to_string(port)},
        "",
        10s});
    // Only a connection failure is retried, with pauses of at most 20 x 100 ms = 2 s in total; any
    // other error is final.
    if (added.status || added.output.find("Unable to connect") == std::string::npos) break;
    std::this_thread::sleep_for(100ms);
  }
  if (added.status) return std::nullopt;
  return added.status.error().message + ": " + added.output + Log();
}

std::optional<std::string> PrivateCupsd::Run(std::string_view tool, std::vector<std::string> args) {
  const process::Outcome out =
      process::SystemRunner().Run(process::Command{std::string(tool), std::move(args), "", 10s});
  if (out.status) return std::nullopt;
  return std::string(tool) + ": " + out.status.error().message + ": " + out.output + Log();
}

std::string PrivateCupsd::Log() const {
  return "\ncupsd error_log:\n" + ReadFile(dir_ / "log" / "error_log");
}

}  // namespace tarnwick::testing
