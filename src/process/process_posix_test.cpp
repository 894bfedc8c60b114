/*
 * Exercises Run and StartDetached with real programs, mostly small `sh` scripts, and checks status
 * text, error kind, captured output and elapsed time. The harder cases cover time limits, a
 * grandchild that keeps the pipe open, input that is not read, and the signal state and
 * descriptors a child starts with. Time bounds sit well below the length of the children's sleeps,
 * so a Run that waited for the child's own end would fail them.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "process/process.h"
#include "testing/temp_dir.h"

namespace tarnwick::process {
namespace {

using namespace std::chrono_literals;

// The script is one argument to `sh -c`. Timeout comes before input here, the reverse of their
// order in Command.
Command Shell(std::string script, std::chrono::milliseconds timeout = 5000ms,
              std::string input = "") {
  return Command{"sh", {"-c", std::move(script)}, std::move(input), timeout};
}

// Success maps to an empty string, so tables can hold the expected status as plain text.
std::string StatusText(const Outcome& o) { return o.status ? "" : o.status.error().message; }

TEST(ProcessRun, StatusAndOutput) {
  struct Case {
    const char* name;
    Command command;
    std::string status;
    std::string output;
  } const cases[] = {
      {"success", Shell("echo hello"), "", "hello\n"},
      {"exit code", Shell("echo out; exit 3"), "exit status 3", "out\n"},
      {"stdout and stderr interleaved in order",
       Shell("echo one; echo two >&2; echo three; echo four >&2"), "", "one\ntwo\nthree\nfour\n"},
      {"stdin fed from memory", Command{"cat", {}, "line 1\nline 2", 5000ms}, "", "line 1\nline 2"},
      {"killed by a signal", Shell("kill -KILL $$"), "signal: killed", ""},
      {"missing program on PATH", Command{"tarnwick-no-such-program", {"-a"}, "", 5000ms},
       "exec: \"tarnwick-no-such-program\": executable file not found in $PATH", ""},
      {"missing program by path", Command{"/nonexistent/prog", {}, "", 5000ms},
       "fork/exec /nonexistent/prog: no such file or directory", ""},
      {"arguments are passed verbatim, no shell",
       Command{"printf", {"%s|", "a b", "$HOME", "*"}, "", 5000ms}, "", "a b|$HOME|*|"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The qualifier is needed: inside a test body, plain Run would find gtest's private Test::Run.
    const Outcome o = process::Run(c.command);
    EXPECT_EQ(StatusText(o), c.status);
    EXPECT_EQ(o.output, c.output);
  }
}

// `exec` replaces the shell with sleep, so the kill hits the sleeping process itself and no
// grandchild is left. Output printed before the kill must still be returned.
TEST(ProcessRun, KillsAtTheDeadline) {
  const auto start = std::chrono::steady_clock::now();
  // The deadline leaves a busy machine time to start the shell and let it print.
  const Outcome o = process::Run(Shell("echo started; exec sleep 30", 2000ms));
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(StatusText(o), "signal: killed");
  EXPECT_EQ(o.output, "started\n");
  // Shows that the child was given its time: 1900 of the 2000 ms, with 100 ms of slack.
  EXPECT_GE(took, 1900ms);
  EXPECT_LT(took, 15s) << "far below the program's 30 seconds";
}

// Callers tell a hung program from a missing or failing one by the kind, not the text.
TEST(ProcessRun, FailuresCarryAKind) {
  // A folder of its own: runs of this test side by side must not remove each other's file.
  const testing::TempDir dir("tarnwick-process-kind");
  const std::string not_executable = dir.Write("plain-file", "#!/bin/sh\n").string();
  // Without execute permission the start fails with EACCES. As the path contains a "/", that is
  // reported as Io; for a bare name looked up on PATH it would be NotFound.
  std::filesystem::permissions(not_executable, std::filesystem::perms::owner_read);
  struct Case {
    const char* name;
    Command command;
    ErrorKind kind;
  } const cases[] = {
      {"killed at the deadline", Shell("exec sleep 30", 200ms), ErrorKind::Timeout},
      {"killed by someone else", Shell("kill -KILL $$"), ErrorKind::Other},
      {"exit code", Shell("exit 3"), ErrorKind::Other},
      {"missing program on PATH", Command{"tarnwick-no-such-program", {}, "", 5000ms},
       ErrorKind::NotFound},
      {"missing program by path", Command{"/nonexistent/prog", {}, "", 5000ms},
       ErrorKind::NotFound},
      {"program that may not be run", Command{not_executable, {}, "", 5000ms}, ErrorKind::Io},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome o = process::Run(c.command);
    // Must be an ASSERT, because error() below may only be read when the status holds an error.
    ASSERT_FALSE(o.status);
    EXPECT_EQ(o.status.error().kind, c.kind) << o.status.error().message;
  }
  // A failed start is known before StartDetached returns, so it carries the same kind as in Run.
  const auto detached = StartDetached("tarnwick-no-such-program", {});
  ASSERT_FALSE(detached);
  EXPECT_EQ(detached.error().kind, ErrorKind::NotFound);
}

// The background sleep inherits the output pipe and survives the kill, which goes to the direct
// child only. The pipe therefore does not reach its end in time, and Run has to stop reading at
// the deadline.
TEST(ProcessRun, GrandchildHoldingThePipeDoesNotHangPastTheDeadline) {
  const auto start = std::chrono::steady_clock::now();
  const Outcome o = process::Run(Shell("sleep 30 & exec sleep 30", 300ms));
  EXPECT_EQ(StatusText(o), "signal: killed");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
}

TEST(ProcessRun, LargeInputToAChildThatDoesNotRead) {
  // 8 << 20 is 8,388,608 bytes, far more than a pipe holds by default, so the write cannot
  // complete unless the child reads.
  const std::string big(8 << 20, 'x');
  {
    SCOPED_TRACE("child exits at once: EPIPE, not SIGPIPE");
    const Outcome o = process::Run(Shell("exit 0", 5000ms, big));
    // Unread input is not an error: the status comes from the exit code alone.
    EXPECT_EQ(StatusText(o), "");
  }
  {
    SCOPED_TRACE("child keeps running: killed at the deadline");
    const auto start = std::chrono::steady_clock::now();
    const Outcome o = process::Run(Shell("exec sleep 30", 300ms, big));
    EXPECT_EQ(StatusText(o), "signal: killed");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
  }
  {
    SCOPED_TRACE("child reads all of it");
    const Outcome o = process::Run(Command{"wc", {"-c"}, big, 10000ms});
    EXPECT_EQ(StatusText(o), "");
    // The count is parsed as a number because some versions of wc pad it with leading blanks.
    EXPECT_EQ(std::stoul(o.output), big.size());
  }
}

TEST(ProcessRun, ChildStartsWithDefaultSignalState) {
  // The agent blocks SIGTERM in its threads; the child must still die of it.
  sigset_t set, old;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  // A spawned child would inherit this thread's signal mask if the spawn attributes did not reset
  // it.
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &set, &old), 0);
  struct sigaction ign {
  }, old_pipe{};
  // An ignored signal stays ignored across exec, whereas a handler would be reset to the default,
  // so SIG_IGN is the case to test.
  ign.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ign, &old_pipe);
  // If SIGTERM were still blocked, the shell would carry on and print "survived" after two
  // seconds.
  const Outcome term = process::Run(Shell("kill -TERM $$; sleep 2; echo survived"));
  const bool have_proc = std::filesystem::exists("/proc/self/status");
  // grep reads /proc/self, which is its own entry, so the masks shown are those of the spawned
  // child.
  const Outcome mask =
      process::Run(Command{"grep", {"-E", "^Sig(Blk|Ign)", "/proc/self/status"}, "", 5000ms});
  // The old signal state returns before the checks below, since a failed ASSERT or the skip leaves
  // the test at once.
  sigaction(SIGPIPE, &old_pipe, nullptr);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  EXPECT_EQ(StatusText(term), "signal: terminated");
  EXPECT_EQ(term.output, "");
  if (!have_proc) GTEST_SKIP() << "the signal mask check reads /proc";
  // Starting with all bits set keeps a value that was not parsed from passing as an empty mask.
  unsigned long long blocked = ~0ULL, ignored = ~0ULL;
  ASSERT_EQ(std::sscanf(mask.output.c_str(), "SigBlk:\t%llx\nSigIgn:\t%llx", &blocked, &ignored), 2)
      << mask.output;
  EXPECT_EQ(blocked, 0u);
  // Signal n is bit n - 1 in these masks: SIGTERM, 15, is 1 << 14 = 0x4000.
  const auto bit = [](int sig) { return 1ULL << (sig - 1); };
  EXPECT_EQ(ignored & (bit(SIGINT) | bit(SIGTERM) | bit(SIGPIPE)), 0u);
}

TEST(ProcessRun, ChildInheritsNoExtraDescriptors) {
  const int fd = ::open("/dev/null", O_RDONLY);  // deliberately without O_CLOEXEC
  // Numbers 0 to 2 are replaced by the child's own standard streams, so a lower descriptor would
  // prove nothing.
  ASSERT_GE(fd, 3);
  const Outcome o = process::Run(
      Shell("if [ -e /dev/fd/" + std::to_string(fd) + " ]; then echo open; else echo closed; fi"));
  ::close(fd);
  EXPECT_EQ(o.output, "closed\n");
}

TEST(ProcessRun, SystemRunnerRuns) {
  const Outcome o = SystemRunner().Run(Shell("echo via runner"));
  EXPECT_EQ(o.output, "via runner\n");
}

// Signal 0 delivers nothing and only tests whether the pid exists. ESRCH is required because EPERM
// would mean that the process is still there.
bool ProcessGone(pid_t pid) {
  // A zombie can still be signalled; only a reaped child is gone.
  return ::kill(pid, 0) != 0 && errno == ESRCH;
}

TEST(ProcessStartDetached, RunsWithoutWaitingAndLeavesNoZombie) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("tarnwick-detached-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto pid_file = dir / "pid";
  const auto start = std::chrono::steady_clock::now();
  // `$$` is the pid of the spawned shell. It is written to a temporary name and then moved, so the
  // loop below cannot read a half-written number. The sleep of 3 s exceeds the 2500 ms bound, so a
  // start that waited would be noticed.
  ASSERT_TRUE(StartDetached(
      "sh", {"-c", "echo $$ > " + pid_file.string() + ".tmp; mv " + pid_file.string() + ".tmp " +
                       pid_file.string() + "; sleep 3"}));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2500ms) << "StartDetached must not wait";
  pid_t pid = 0;
  bool gone = false;
  // Up to 3000 rounds of 10 ms, about 30 seconds, for a child that lives about 3.
  for (int i = 0; i < 3000 && !gone; ++i) {
    if (pid == 0) {
      // Until the file exists the read fails and leaves `pid` at 0, so the next round tries again.
      std::ifstream in(pid_file);
      in >> pid;
    }
    // Pid 0 must not reach kill, where it stands for the caller's own process group.
    if (pid != 0) gone = ProcessGone(pid);
    if (!gone) std::this_thread::sleep_for(10ms);
  }
  EXPECT_NE(pid, 0);
  EXPECT_TRUE(gone) << "detached child " << pid << " was not reaped";
  std::filesystem::remove_all(dir);
}

// The launch error reaches the caller directly, with the same text that Run gives for a missing
// program.
TEST(ProcessStartDetached, MissingProgramIsAnError) {
  const auto r = StartDetached("tarnwick-no-such-program", {});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message,
            "exec: \"tarnwick-no-such-program\": executable file not found in $PATH");
}

}  // namespace
}  // namespace tarnwick::process
