// Child processes with a fixed argument vector (never a shell): standard input fed from memory,
// standard output and error captured together through one pipe, killed (SIGKILL) and reaped at a
// deadline. Detached starts (a browser, `open`) are reaped by a background waiter.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/stop.h"

namespace tarnwick::process {

struct Command {
  std::string program;            // looked up on PATH when it holds no "/"
  std::vector<std::string> args;  // arguments after the program name
  std::string input;              // written to the child's standard input, then closed
  std::chrono::milliseconds timeout{4000};
};

struct Outcome {
  // Empty on exit status 0; otherwise "exit status N", "signal: killed" (time limit or signal),
  // or the reason the program could not be started. Kinds: Timeout when killed at the time
  // limit, NotFound for a missing program, Io when the system refused a start or a pipe, Other
  // for an exit status or a signal from elsewhere.
  Result<void> status;
  std::string output;  // standard output and standard error, interleaved as written
};

// Runs a command to completion or to its time limit.
Outcome Run(const Command& command);

// The seam that lp/lpstat callers take, so tests record the calls instead of running programs.
class Runner {
 public:
  virtual ~Runner() = default;
  virtual Outcome Run(const Command& command) = 0;
};

// The Runner that really starts programs.
Runner& SystemRunner();

// Starts a program without waiting for it; a background waiter reaps it when it ends.
Result<void> StartDetached(const std::string& program, const std::vector<std::string>& args);

}  // namespace tarnwick::process
