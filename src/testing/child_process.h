// A long-running program started by a test (the agent, the store simulator, a private cupsd):
// argument and environment overrides, its standard output and error captured on pipes or sent to
// a file, signals, and waits that end at a time limit. Killed and reaped when the object goes.
// Short tool runs (qpdf, lp) use process::Run instead.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "testing/wait.h"

namespace tarnwick::testing {

// Where one of the child's standard streams goes.
enum class Stream {
  Capture,  // a pipe read into out() / err()
  Inherit,  // the test program's own stream
  Discard,  // /dev/null
  File,     // ChildOptions::output_file, shared by both streams when both go there
};

// What environment the child starts with.
enum class EnvBase {
  Inherit,  // this process's environment with ChildOptions::env laid over it
  Only,     // ChildOptions::env alone
};

// How a child is started, set in a chain: ChildOptions().WithEnv({"HOME=/x"}).WithStdout(...).
struct ChildOptions {
  std::vector<std::string> env;  // "NAME=value" entries
  EnvBase env_base = EnvBase::Inherit;
  Stream out = Stream::Capture;
  Stream err = Stream::Capture;
  std::string output_file;  // created or truncated at the start

  ChildOptions& WithEnv(std::vector<std::string> entries, EnvBase base = EnvBase::Inherit) {
    env = std::move(entries);
    env_base = base;
    return *this;
  }
  ChildOptions& WithStdout(Stream stream) {
    out = stream;
    return *this;
  }
  ChildOptions& WithStderr(Stream stream) {
    err = stream;
    return *this;
  }
  // Both streams into one file, interleaved as written.
  ChildOptions& WithOutputFile(std::string path) {
    output_file = std::move(path);
    out = err = Stream::File;
    return *this;
  }
};

class ChildProcess {
 public:
  // Starts `program` (a path) with `args` after it, standard input on /dev/null and no signal
  // blocked, as from a shell.
  ChildProcess(const std::string& program, std::vector<std::string> args,
               ChildOptions options = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Started() const { return started_; }
  // The process id while it has not been reaped; -1 after.
  pid_t Pid() const { return pid_; }
  const std::string& Out() const { return out_; }
  const std::string& Err() const { return err_; }

  // Sends `sig`; false when there is no child to send it to. Windows has no signals: the child
  // is ended at once with status 128 + sig, as by a signal it does not handle elsewhere.
  bool Signal(int sig) const;

  // Reads the captured streams until `done` holds; false at the limit, or when every captured
  // stream has ended with `done` still false.
  bool ReadUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = kLimit);
  // Reads until standard error holds `needle`.
  bool WaitForStderr(std::string_view needle, std::chrono::milliseconds limit = kLimit);

  // Reads the captured streams to their end and reaps the child: its exit status, 128 + the
  // signal that ended it, or -1 when the limit passes first (the child is then left for the
  // destructor to kill).
  int Finish(std::chrono::milliseconds limit = kLimit);

  // Sends SIGTERM and waits up to `grace` for the end, then kills (SIGKILL): the exit status
  // when the child exited by itself, or -1 when a signal ended it, after the kill, or when it
  // had already been reaped. On Windows the child is ended at once.
  int Stop(std::chrono::milliseconds grace);

  // Whether the child is still running; reaps it, without waiting, if it has ended.
  bool Running();

 private:
  bool Pump(std::chrono::steady_clock::time_point deadline);
  // Waits for the exit up to the deadline: the wait status, or nothing at the deadline.
  std::optional<int> Reap(std::chrono::steady_clock::time_point deadline);

  pid_t pid_ = -1;
  bool started_ = false;
  void* process_ = nullptr;  // Windows: the process's handle until it is reaped
  int out_fd_ = -1;          // Windows: the C runtime's descriptors of the pipe handles
  int err_fd_ = -1;
  std::string out_;
  std::string err_;
};

}  // namespace tarnwick::testing
