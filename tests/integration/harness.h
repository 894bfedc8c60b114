// Pieces for whole-program tests: a private temporary folder, free loopback ports, child
// processes with their output in files, a fake receipt printer on 127.0.0.1, and waiting for a
// condition with a deadline. Most of it is the shared test support library under other names.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "testing/built_program.h"
#include "testing/child_process.h"
#include "testing/fake_printer.h"
#include "testing/files.h"
#include "testing/loopback.h"
#include "testing/temp_dir.h"
#include "testing/wait.h"

namespace tarnwick::integration {

using testing::BuiltProgram;
using testing::FakePrinter;
using testing::FreePort;
using testing::kLimit;
using testing::ReadFile;
using testing::WaitUntil;
using testing::WriteFile;

// A fresh folder under $TMPDIR, removed with its content at the end; paths as strings.
class TempDir {
 public:
  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  testing::TempDir dir_{"tarnwick-it"};
  std::string path_ = dir_.Str();
};

// A started program whose standard output and error go to one file. Ended with SIGTERM (then
// SIGKILL if it lingers) when the object goes.
class Process {
 public:
  Process(const std::string& program, std::vector<std::string> args,
          std::vector<std::string> env_overrides, std::string output_path);
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  bool Started() const { return child_.Started(); }
  // The child's process id while it runs (for signals and /proc); -1 once it has been reaped.
  pid_t Pid() const { return child_.Pid(); }
  std::string Output() const { return ReadFile(output_path_); }
  // Sends SIGTERM and waits for the exit; returns the exit status, or -1 after a kill.
  int Stop(std::chrono::milliseconds limit = kLimit) { return child_.Stop(limit); }

 private:
  std::string output_path_;
  testing::ChildProcess child_;
};

}  // namespace tarnwick::integration
