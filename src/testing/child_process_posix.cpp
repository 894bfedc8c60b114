/*
 * Starts a child with posix_spawn and follows it with poll on its pipes and waitpid on its process
 * id. The constructor wires up the streams and environment; ReadUntil and Finish then call Pump in
 * a loop, which waits for data and lets Drain append it to out_ or err_. Two fields mark progress:
 * a descriptor turns -1 when its stream ends, and pid_ turns -1 when the child is reaped, so later
 * calls see that nothing is left to wait for. A time limit becomes one steady-clock deadline
 * shared by the steps of a call.
 */
#include "testing/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <thread>

#include "platform/descriptors.h"

extern char** environ;

namespace tarnwick::testing {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The child's environment: the overrides replace entries of the same name.
std::vector<std::string> Environment(const ChildOptions& options) {
  std::vector<std::string> env;
  if (options.env_base == EnvBase::Inherit) {
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string_view entry = *e;
      bool overridden = false;
      // The compared prefix includes the '=': an override HOME=/x drops HOME=/root but keeps
      // HOMEPAGE=y.
      for (const auto& o : options.env)
        overridden = overridden || entry.starts_with(o.substr(0, o.find('=') + 1));
      if (!overridden) env.emplace_back(entry);
    }
  }
  env.insert(env.end(), options.env.begin(), options.env.end());
  return env;
}

// Reads what one ready pipe holds; closes it at its end.
void Drain(const pollfd& p, int& fd, std::string& into) {
  // poll reports 0 for a descriptor it skipped; a hang-up without data still goes on to the read,
  // which returns 0 and closes the pipe.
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

}  // namespace

ChildProcess::ChildProcess(const std::string& program, std::vector<std::string> args,
                           ChildOptions options) {
  int out[2] = {-1, -1}, err[2] = {-1, -1};
  if ((options.out == Stream::Capture && !platform::OpenPipe(out)) ||
      (options.err == Stream::Capture && !platform::OpenPipe(err))) {
    for (int fd : {out[0], out[1], err[0], err[1]})
      if (fd >= 0) ::close(fd);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  const auto route = [&](Stream stream, int target, int pipe_end) {
    switch (stream) {
      case Stream::Capture:
        posix_spawn_file_actions_adddup2(&actions, pipe_end, target);
        break;
      case Stream::Inherit:
        break;
      case Stream::Discard:
        posix_spawn_file_actions_addopen(&actions, target, "/dev/null", O_WRONLY, 0);
        break;
      case Stream::File:
        // Opening the file a second time would give standard error its own offset, and the streams
        // would overwrite each other; the copy shares one.
        if (target == STDERR_FILENO && options.out == Stream::File) {
          posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        } else {
          posix_spawn_file_actions_addopen(&actions, target, options.output_file.c_str(),
                                           O_WRONLY | O_CREAT | O_TRUNC, 0600);
        }
        break;
    }
  };
  // Standard output goes first: the shared-file case copies the descriptor this call sets up.
  route(options.out, STDOUT_FILENO, out[1]);
  route(options.err, STDERR_FILENO, err[1]);

  std::vector<std::string> env_text = Environment(options);
  args.insert(args.begin(), program);
  std::vector<char*> argv, envp;
  // argv and envp point into args and env_text, which must stay unchanged until the spawn.
  for (auto& a : args) argv.push_back(a.data());
  for (auto& e : env_text) envp.push_back(e.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);

  // The test may run with signals blocked in its threads; the child starts with none blocked.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  started_ = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data()) == 0;
  if (started_) pid_ = pid;
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);

  // While this process holds a write end, its pipe never reports the end and Finish would run to
  // its limit.
  for (int fd : {out[1], err[1]})
    if (fd >= 0) ::close(fd);
  out_fd_ = out[0];
  err_fd_ = err[0];
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (out_fd_ >= 0) ::close(out_fd_);
  if (err_fd_ >= 0) ::close(err_fd_);
}

// The guard matters: pid_ is -1 after the reap, and kill(-1) addresses every process this user may
// signal.
bool ChildProcess::Signal(int sig) const { return pid_ > 0 && ::kill(pid_, sig) == 0; }

bool ChildProcess::ReadUntil(const std::function<bool()>& done, milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (!done()) {
    if (!Pump(deadline)) return false;
  }
  return true;
}

bool ChildProcess::WaitForStderr(std::string_view needle, milliseconds limit) {
  return ReadUntil([&] { return err_.find(needle) != std::string::npos; }, limit);
}

int ChildProcess::Finish(milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  // The pipes are emptied before the reap, since a child blocked on a full pipe could not exit.
  while (out_fd_ >= 0 || err_fd_ >= 0) {
    if (!Pump(deadline)) return -1;  // still writing at the limit: the destructor kills it
  }
  const std::optional<int> status = Reap(deadline);
  if (!status) return -1;
  return WIFEXITED(*status) ? WEXITSTATUS(*status) : 128 + WTERMSIG(*status);
}

int ChildProcess::Stop(milliseconds grace) {
  if (pid_ <= 0) return -1;
  ::kill(pid_, SIGTERM);
  const std::optional<int> status = Reap(Clock::now() + grace);
  if (status) return WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
  return -1;
}

bool ChildProcess::Running() {
  if (pid_ <= 0) return false;
  int status = 0;
  // The exit status is dropped here, so Finish returns -1 once this has reaped the child.
  if (::waitpid(pid_, &status, WNOHANG) == 0) return true;
  pid_ = -1;  // ended, or no longer ours to wait for
  return false;
}

// One wait for data on the open pipes; false when the deadline passed or none is open.
bool ChildProcess::Pump(Clock::time_point deadline) {
  // Cut to whole milliseconds: 0.4 ms left counts as passed.
  const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
  if (left <= 0 || (out_fd_ < 0 && err_fd_ < 0)) return false;
  pollfd fds[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};  // poll skips negative fds
  if (::poll(fds, 2, static_cast<int>(left)) <= 0) return false;
  Drain(fds[0], out_fd_, out_);
  Drain(fds[1], err_fd_, err_);
  return true;
}

std::optional<int> ChildProcess::Reap(Clock::time_point deadline) {
  if (pid_ <= 0) return std::nullopt;
  int status = 0;
  // No pipe tells when the child ends, so the exit is polled.
  for (;;) {
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) break;
    if (r < 0) {
      pid_ = -1;
      return std::nullopt;
    }
    // Checked after waitpid, so a child that has already ended is reaped even when the deadline
    // has passed.
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(milliseconds(10));
  }
  pid_ = -1;
  return status;
}

}  // namespace tarnwick::testing
