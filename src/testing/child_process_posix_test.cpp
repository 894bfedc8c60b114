/*
 * Runs ChildProcess against small /bin/sh scripts and checks exit statuses, captured text and the
 * state left after the child has been reaped. Scripts that are to be signalled first print "ready"
 * on standard error, and the tests wait for it, so that the signal can't arrive before the script
 * is set up.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>

#include "testing/child_process.h"
#include "testing/files.h"
#include "testing/temp_dir.h"

namespace tarnwick::testing {
namespace {

using std::chrono::milliseconds;

TEST(ChildProcess, ArgumentsEnvironmentAndCapturedStreams) {
  ::setenv("TARNWICK_CHILD_KEPT", "kept", 1);
  struct Case {
    const char* name;
    EnvBase base;
    std::string out;
  } const cases[] = {
      {"laid over this environment", EnvBase::Inherit, "a b|over|kept\n"},
      {"only the given entries", EnvBase::Only, "a b|over|\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // After -c and the script, sh takes the next arguments as $0 and $1, here a and b.
    ChildProcess child("/bin/sh",
                       {"-c",
                        "echo \"$0 $1|$TARNWICK_CHILD_OVER|$TARNWICK_CHILD_KEPT\"; echo oops >&2; "
                        "exit 3",
                        "a", "b"},
                       ChildOptions().WithEnv({"TARNWICK_CHILD_OVER=over"}, c.base));
    ASSERT_TRUE(child.Started());
    EXPECT_EQ(child.Finish(), 3);
    EXPECT_EQ(child.Out(), c.out);
    EXPECT_EQ(child.Err(), "oops\n");
    EXPECT_EQ(child.Pid(), -1);
  }
  ::unsetenv("TARNWICK_CHILD_KEPT");
}

TEST(ChildProcess, WaitsForOutputThenSignal) {
  // exec puts sleep in the shell's place, so the signal ends the process that holds the pipes.
  ChildProcess child("/bin/sh", {"-c", "echo ready >&2; exec sleep 30"});
  ASSERT_TRUE(child.Started());
  EXPECT_TRUE(child.WaitForStderr("ready"));
  EXPECT_TRUE(child.Running());
  // The pipes stay open, so this runs out after 100 ms and leaves the child alive for the signal.
  EXPECT_EQ(child.Finish(milliseconds(100)), -1) << "still running at the limit";
  EXPECT_TRUE(child.Signal(SIGINT));
  EXPECT_EQ(child.Finish(), 128 + SIGINT);
  EXPECT_FALSE(child.Signal(SIGINT)) << "reaped: nothing to signal";
  EXPECT_FALSE(child.WaitForStderr("never")) << "the streams have ended";
}

TEST(ChildProcess, StopCountsOnlyAnExitOfItsOwn) {
  // An ignored signal stays ignored across exec, so the last case runs out its 200 ms and is
  // killed.
  struct Case {
    const char* name;
    const char* script;
    milliseconds grace;
    int status;
  } const cases[] = {
      {"ends on SIGTERM", "echo ready >&2; exec sleep 30", milliseconds(5000), -1},
      {"handles SIGTERM", "trap 'exit 0' TERM; echo ready >&2; while :; do sleep 0.05; done",
       milliseconds(5000), 0},
      {"ignores SIGTERM", "trap '' TERM; echo ready >&2; exec sleep 30", milliseconds(200), -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ChildProcess child("/bin/sh", {"-c", c.script}, ChildOptions().WithStdout(Stream::Discard));
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(child.WaitForStderr("ready"));  // the trap is set up by now
    EXPECT_EQ(child.Stop(c.grace), c.status);
    EXPECT_FALSE(child.Running());
    EXPECT_EQ(child.Stop(milliseconds(10)), -1);
  }
}

TEST(ChildProcess, BothStreamsToOneFile) {
  const TempDir dir;
  // Longer than the new output (29 bytes against 14), so a missing truncation would leave a tail.
  dir.Write("out.txt", "old content that is replaced\n");
  ChildProcess child("/bin/sh", {"-c", "echo one; echo two >&2; echo three"},
                     ChildOptions().WithOutputFile((dir / "out.txt").string()));
  ASSERT_TRUE(child.Started());
  EXPECT_EQ(child.Finish(), 0);
  EXPECT_EQ(ReadFile(dir / "out.txt"), "one\ntwo\nthree\n");
  EXPECT_EQ(child.Out(), "");
}

TEST(ChildProcess, MissingProgramDoesNotStart) {
  ChildProcess child("/nonexistent/program", {});
  EXPECT_FALSE(child.Started());
  // No child holds the write ends, so the pipes end at once and Reap finds no process.
  EXPECT_EQ(child.Finish(milliseconds(100)), -1);
  EXPECT_FALSE(child.Running());
}

}  // namespace
}  // namespace tarnwick::testing
