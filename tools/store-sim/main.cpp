// tarnwick-store-sim: a stand-in for the store's plugin, for demos, tests and store developers.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string_view>
#include <vector>

#include "log/log.h"
#include "platform/platform.h"
#include "store-sim/options.h"
#include "store-sim/pairing.h"
#include "store-sim/server.h"

namespace {

using namespace tarnwick;

// Each byte becomes two hex digits, so a random token is "sim_" and 32 digits.
constexpr std::size_t kTokenBytes = 16;

// The precision bounds the print, since a string_view need not end in a zero byte. Failures here
// exit with 1, wrong options with 2.
int ExitFailure(std::string_view message) {
  std::fprintf(stderr, "tarnwick-store-sim: %.*s\n", static_cast<int>(message.size()),
               message.data());
  return 1;
}

Result<std::string> RandomToken() {
  std::uint8_t bytes[kTokenBytes];
  if (auto r = platform::RandomBytes(bytes); !r) return std::unexpected(r.error());
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token = "sim_";
  for (std::uint8_t b : bytes) {
    token += kHex[b >> 4];
    token += kHex[b & 15];
  }
  return token;
}

Result<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail(ErrorKind::Io, "cannot read " + path);
  std::ostringstream text;
  // An empty file gives an empty string: copying nothing only sets the failbit of `text`, which
  // does not affect str().
  text << in.rdbuf();
  return text.str();
}

// Written beside and renamed into place, so a reader never sees half a URL.
Result<void> WriteReadyFile(const std::string& path, const std::string& url) {
  // Kept in the same folder as `path`, because a rename cannot cross file systems.
  const std::string temp = path + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << url << '\n';
    // A failed open is caught here too, since the stream stays in its failed state. The block then
    // closes the file before the rename.
    if (!out.flush()) return Fail(ErrorKind::Io, "cannot write " + temp);
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  if (ec) return Fail(ErrorKind::Io, "cannot write " + path + ": " + ec.message());
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  // Skips the program's name; with argc 0 there is none and the list is empty.
  std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  auto options = storesim::ParseOptions(args);
  if (!options) {
    std::fprintf(stderr, "%s\n%s", options.error().message.c_str(), storesim::Usage().c_str());
    return 2;
  }
  if (options->help) {
    std::fputs(storesim::Usage().c_str(), stdout);
    return 0;
  }
  // A token given in the options is kept; otherwise each run draws a new one.
  if (options->token.empty()) {
    auto token = RandomToken();
    if (!token) return ExitFailure(token.error().message);
    options->token = *token;
  }

  std::vector<json::Value> jobs;
  if (!options->jobs_path.empty()) {
    auto text = ReadFile(options->jobs_path);
    if (!text) return ExitFailure(text.error().message);
    auto parsed = storesim::ParseJobs(*text, options->malformed_jobs == "offer");
    if (!parsed) return ExitFailure(options->jobs_path + ": " + parsed.error().message);
    jobs = std::move(*parsed);
  }
  // A negative descriptor means no log to the job queue.
  int ack_log_fd = -1;
  if (!options->ack_log_path.empty()) {
    // Appending keeps the acknowledgements of earlier runs in the file.
    ack_log_fd =
        ::open(options->ack_log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (ack_log_fd < 0) return ExitFailure("cannot open " + options->ack_log_path);
  }

  // SIGINT and SIGTERM are taken by sigwait below; blocked before any thread starts so that
  // every thread inherits the mask.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  log::SetSinks(true, -1);

  // Counted now, because `jobs` is moved into the server on the next line and its size is then
  // unspecified.
  const std::size_t job_count = jobs.size();
  storesim::Server server(*options, std::move(jobs), ack_log_fd);
  // If serving ends on its own, wake the main thread as a stop signal would.
  auto url = server.Start([] { ::kill(::getpid(), SIGTERM); });
  if (!url) return ExitFailure(url.error().message);
  // Written only once Start has returned the URL, so whoever waits for the file finds one to use.
  // If writing fails, the server already started is stopped before leaving.
  if (!options->ready_file.empty()) {
    if (auto r = WriteReadyFile(options->ready_file, *url); !r) {
      server.Stop();
      return ExitFailure(r.error().message);
    }
  }

  std::printf("Tarnwick store simulator listening on %s\n", url->c_str());
  std::printf("Printer \"%s\", %zu job(s)%s%s\n", options->printer_name.c_str(), job_count,
              options->jobs_path.empty() ? "" : " from ", options->jobs_path.c_str());
  std::printf("Pairing code (paste it into the agent's web page):\n%s\n",
              storesim::PairingCode(*url, options->token, options->printer_name).c_str());
  // Into a pipe or file, stdout is buffered in full; without the flush a reader might not see the
  // pairing code while main waits below.
  std::fflush(stdout);

  int signal_number = 0;
  // A stop signal that came during start-up has stayed pending since it was blocked, so it is
  // taken here at once.
  sigwait(&stop_signals, &signal_number);
  log::Line("store simulator stopping");
  server.Stop();
  // The server was given this descriptor, so it is closed only after Stop.
  if (ack_log_fd >= 0) ::close(ack_log_fd);
  return 0;
}
