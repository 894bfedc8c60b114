// Pieces for whole-program tests: a private temporary folder, free loopback ports, child
// processes with their output in files, a fake receipt printer on 127.0.0.1, and waiting for a
// condition with a deadline.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tarnwick::integration {

// Generous for sanitizer builds; a sound program never comes close.
inline constexpr std::chrono::milliseconds kLimit{30000};

// The path of a program built beside the tests: the compile-time path when known, else
// $TARNWICK_BUILD_DIR/<name>.
std::string BuiltProgram(const char* compiled_path, const char* name);

// A fresh folder under $TMPDIR, removed with its content at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A loopback port that was free a moment ago.
int FreePort();

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);

// Checks `done` every 20 ms until it holds or `limit` passes; returns its last value.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = kLimit);

// A started program whose standard output and error go to one file. Ended with SIGTERM (then
// SIGKILL if it lingers) when the object goes.
class Process {
 public:
  Process(std::string program, std::vector<std::string> args,
          std::vector<std::string> env_overrides, std::string output_path);
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  bool started() const { return pid_ > 0; }
  // The child's process id while it runs (for signals and /proc); -1 once it has been reaped.
  pid_t pid() const { return pid_; }
  std::string Output() const { return ReadFile(output_path_); }
  // Sends SIGTERM and waits for the exit; returns the exit status, or -1 after a kill.
  int Stop(std::chrono::milliseconds limit = kLimit);

 private:
  pid_t pid_ = -1;
  std::string output_path_;
};

// A receipt printer on 127.0.0.1: every connection is one job, its bytes kept until the peer
// closes.
class FakePrinter {
 public:
  FakePrinter();
  ~FakePrinter();
  FakePrinter(const FakePrinter&) = delete;
  FakePrinter& operator=(const FakePrinter&) = delete;

  int port() const { return port_; }
  std::vector<std::string> Jobs() const;
  // Waits until at least `count` jobs have been received completely.
  bool WaitForJobs(std::size_t count, std::chrono::milliseconds limit = kLimit) const;

 private:
  void serve();

  int listen_fd_ = -1;
  int port_ = 0;
  std::jthread thread_;
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  std::vector<std::string> jobs_;
  bool stopping_ = false;
};

}  // namespace tarnwick::integration
