// Child processes on POSIX systems: posix_spawnp with the descriptors and signal state set up by
// the spawn attributes, so nothing runs in the child between fork and exec.
#include "process/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "base/condition_variable.h"
#include "base/text.h"
#include "base/thread.h"
#include "platform/descriptors.h"
#include "platform/platform.h"

extern char** environ;

namespace tarnwick::process {
namespace {

using Clock = std::chrono::steady_clock;

// An errno text in the lower-case form the agent's messages use ("no such file or directory").
std::string ErrnoText(int err) { return text::LowerFirst(std::strerror(err)); }

std::unexpected<Error> StartFailure(const std::string& program, int err) {
  if (program.find('/') == std::string::npos &&
      (err == ENOENT || err == EACCES || err == ENOTDIR)) {
    return Fail(ErrorKind::NotFound,
                "exec: \"" + program + "\": executable file not found in $PATH");
  }
  const ErrorKind kind = err == ENOENT || err == ENOTDIR ? ErrorKind::NotFound : ErrorKind::Io;
  return Fail(kind, "fork/exec " + program + ": " + ErrnoText(err));
}

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Owns the spawn attributes and file actions for one start.
class SpawnSetup {
 public:
  SpawnSetup() {
    ::posix_spawn_file_actions_init(&actions_);
    ::posix_spawnattr_init(&attr_);
    // The agent blocks SIGINT/SIGTERM in its threads and may ignore SIGPIPE; a child must start
    // with the default mask and dispositions or it could not be stopped normally.
    sigset_t empty;
    sigemptyset(&empty);
    ::posix_spawnattr_setsigmask(&attr_, &empty);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGPIPE);
    ::posix_spawnattr_setsigdefault(&attr_, &defaults);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
#ifdef __APPLE__
    // Every descriptor not named in the file actions is closed at exec.
    flags |= POSIX_SPAWN_CLOEXEC_DEFAULT;
#endif
    ::posix_spawnattr_setflags(&attr_, flags);
  }
  ~SpawnSetup() {
    ::posix_spawn_file_actions_destroy(&actions_);
    ::posix_spawnattr_destroy(&attr_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  void Dup(int fd, int target) { ::posix_spawn_file_actions_adddup2(&actions_, fd, target); }
  void DevNull(int target, int mode) {
    ::posix_spawn_file_actions_addopen(&actions_, target, "/dev/null", mode, 0);
  }
  // Closes every descriptor above standard error, so the child inherits no socket or lock file.
  void CloseRest() {
#ifndef __APPLE__
    ::posix_spawn_file_actions_addclosefrom_np(&actions_, 3);
#endif
  }

  // Returns 0 or the errno of the failed start.
  int Spawn(const std::string& program, const std::vector<std::string>& args, pid_t& pid) {
    std::vector<char*> argv;
    argv.reserve(args.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return ::posix_spawnp(&pid, program.c_str(), &actions_, &attr_, argv.data(), environ);
  }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attr_;
};

// Kills the child at the deadline unless it has been marked finished first. The child is never
// reaped before `finish`, so the pid cannot be reused while the watchdog may still signal it.
class Watchdog {
 public:
  Watchdog(pid_t pid, Clock::time_point deadline)
      : thread_([this, pid, deadline](StopToken stop) {
          std::unique_lock lock(mu_);
          if (!cv_.wait_until(lock, stop, deadline, [this] { return finished_; })) {
            if (!finished_ && !stop.stop_requested()) {
              ::kill(pid, SIGKILL);
              killed_ = true;
            }
          }
        }) {}

  // Called once the child has exited (but before it is reaped).
  void Finish() {
    {
      std::lock_guard lock(mu_);
      finished_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }

  // After Finish: the deadline passed and the child was killed.
  bool Killed() const { return killed_; }

 private:
  std::mutex mu_;
  ConditionVariable cv_;
  bool finished_ = false;
  bool killed_ = false;
  Thread thread_;
};

// Blocks SIGPIPE in the calling thread while it writes to a child's standard input, so a child
// that exits without reading costs an EPIPE instead of the agent; a SIGPIPE raised meanwhile is
// consumed before the old mask returns.
class SigpipeGuard {
 public:
  SigpipeGuard() {
    sigset_t pipe_set;
    sigemptyset(&pipe_set);
    sigaddset(&pipe_set, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    was_pending_ = sigismember(&pending, SIGPIPE) == 1;
    ::pthread_sigmask(SIG_BLOCK, &pipe_set, &old_);
  }
  ~SigpipeGuard() {
    if (!was_pending_) {
      sigset_t pending;
      sigpending(&pending);
      if (sigismember(&pending, SIGPIPE) == 1) {
        platform::DiscardPendingSignal(SIGPIPE);
      }
    }
    ::pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  SigpipeGuard(const SigpipeGuard&) = delete;
  SigpipeGuard& operator=(const SigpipeGuard&) = delete;

 private:
  sigset_t old_;
  bool was_pending_ = false;
};

bool MakePipe(int fds[2]) { return platform::OpenPipe(fds); }

// Feeds `input` to `in_fd` and collects `out_fd` until the output ends or the deadline passes.
void PumpIo(int& in_fd, int& out_fd, std::string_view input, Clock::time_point deadline,
            std::string& output) {
  std::size_t written = 0;
  if (input.empty()) CloseFd(in_fd);
  if (in_fd >= 0) ::fcntl(in_fd, F_SETFL, ::fcntl(in_fd, F_GETFL) | O_NONBLOCK);
  char buf[16384];
  while (out_fd >= 0) {
    pollfd fds[2];
    nfds_t n = 0;
    fds[n++] = {out_fd, POLLIN, 0};
    if (in_fd >= 0) fds[n++] = {in_fd, POLLOUT, 0};
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return;
    const int ready = ::poll(fds, n, static_cast<int>(left));
    if (ready < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (ready == 0) return;  // deadline
    if (n > 1 && fds[1].revents != 0) {
      const ssize_t w = ::write(in_fd, input.data() + written, input.size() - written);
      if (w > 0) written += static_cast<std::size_t>(w);
      if ((w < 0 && errno != EAGAIN && errno != EINTR) || written == input.size()) {
        CloseFd(in_fd);
      }
    }
    if (fds[0].revents != 0) {
      const ssize_t r = ::read(out_fd, buf, sizeof buf);
      if (r > 0) {
        output.append(buf, static_cast<std::size_t>(r));
      } else if (r == 0 || (errno != EINTR && errno != EAGAIN)) {
        CloseFd(out_fd);
      }
    }
  }
}

// Signal names as the agent's messages print them; the C library's texts differ between systems.
std::string SignalName(int sig) {
  switch (sig) {
    case SIGKILL:
      return "killed";
    case SIGTERM:
      return "terminated";
    case SIGINT:
      return "interrupt";
    case SIGHUP:
      return "hangup";
    case SIGQUIT:
      return "quit";
    case SIGABRT:
      return "aborted";
    case SIGSEGV:
      return "segmentation fault";
    case SIGBUS:
      return "bus error";
    case SIGFPE:
      return "floating point exception";
    case SIGILL:
      return "illegal instruction";
    case SIGPIPE:
      return "broken pipe";
    case SIGALRM:
      return "alarm clock";
    case SIGUSR1:
      return "user defined signal 1";
    case SIGUSR2:
      return "user defined signal 2";
    default:
      return "signal " + std::to_string(sig);
  }
}

// Waits for the child to exit without reaping it (so the watchdog cannot hit a reused pid).
void AwaitExit(pid_t pid) {
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
}

Result<void> Reap(pid_t pid) {
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(pid, &status, 0);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return Fail(ErrorKind::Io, "wait: " + ErrnoText(errno));
  if (WIFEXITED(status)) {
    if (WEXITSTATUS(status) == 0) return {};
    return Fail("exit status " + std::to_string(WEXITSTATUS(status)));
  }
  if (WIFSIGNALED(status)) return Fail("signal: " + SignalName(WTERMSIG(status)));
  return Fail("exit status " + std::to_string(status));
}

}  // namespace

Outcome Run(const Command& command) {
  Outcome out;
  const auto deadline = Clock::now() + command.timeout;
  int in_pipe[2] = {-1, -1};
  int out_pipe[2] = {-1, -1};
  if (!MakePipe(in_pipe) || !MakePipe(out_pipe)) {
    const int err = errno;
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1]})
      if (fd >= 0) ::close(fd);
    out.status = Fail(ErrorKind::Io, "pipe: " + ErrnoText(err));
    return out;
  }
  pid_t pid = -1;
  int err;
  {
    SpawnSetup setup;
    setup.Dup(in_pipe[0], STDIN_FILENO);
    setup.Dup(out_pipe[1], STDOUT_FILENO);
    setup.Dup(out_pipe[1], STDERR_FILENO);
    setup.CloseRest();
    err = setup.Spawn(command.program, command.args, pid);
  }
  CloseFd(in_pipe[0]);
  CloseFd(out_pipe[1]);
  if (err != 0) {
    CloseFd(in_pipe[1]);
    CloseFd(out_pipe[0]);
    out.status = StartFailure(command.program, err);
    return out;
  }

  Watchdog watchdog(pid, deadline);
  {
    SigpipeGuard guard;
    PumpIo(in_pipe[1], out_pipe[0], command.input, deadline, out.output);
  }
  // Past the deadline nothing more is read: a grandchild may still hold the pipe open.
  CloseFd(in_pipe[1]);
  CloseFd(out_pipe[0]);
  AwaitExit(pid);
  watchdog.Finish();
  out.status = Reap(pid);
  if (!out.status && watchdog.Killed()) out.status.error().kind = ErrorKind::Timeout;
  return out;
}

Result<void> StartDetached(const std::string& program, const std::vector<std::string>& args) {
  pid_t pid = -1;
  int err;
  {
    SpawnSetup setup;
    setup.DevNull(STDIN_FILENO, O_RDONLY);
    setup.DevNull(STDOUT_FILENO, O_WRONLY);
    setup.DevNull(STDERR_FILENO, O_WRONLY);
    setup.CloseRest();
    err = setup.Spawn(program, args, pid);
  }
  if (err != 0) return StartFailure(program, err);
  Thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return {};
}

}  // namespace tarnwick::process
