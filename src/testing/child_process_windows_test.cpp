/*
 * Runs real cmd.exe children through ChildProcess and checks the exit status, the captured
 * streams, the environment they see and the ways they can be ended. Each test builds a child,
 * checks Started, then waits with Finish or ends it with Signal or Stop, and only afterwards looks
 * at what is left. The commands write known text, so the expected strings carry the "\r\n" that
 * cmd's echo puts at the end of a line.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/platform.h"
#include "testing/child_process.h"
#include "testing/files.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace tarnwick::testing {
namespace {

using std::chrono::milliseconds;

// The system's command interpreter, which every Windows has.
std::string Cmd() { return platform::Environment("SystemRoot") + "\\system32\\cmd.exe"; }

TEST(ChildProcess, ArgumentsEnvironmentAndCapturedStreams) {
  ScopedEnv env;
  env.Set("TARNWICK_CHILD_KEPT", "kept").Set("TARNWICK_CHILD_OVER", "replaced");
  struct Case {
    const char* name;
    EnvBase base;
    std::string out;
  } const cases[] = {
      {"laid over this environment", EnvBase::Inherit, "over,kept\r\n"},
      // An unknown variable is left as written.
      {"only the given entries", EnvBase::Only, "over,%TARNWICK_CHILD_KEPT%\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Windows names variables in any case: the override replaces the entry of another case.
    ChildProcess child(Cmd(),
                       {"/c",
                        "echo %TARNWICK_CHILD_OVER%,%TARNWICK_CHILD_KEPT%& echo oops>&2& "
                        "exit 3"},
                       ChildOptions().WithEnv({"tarnwick_child_over=over"}, c.base));
    ASSERT_TRUE(child.Started());
    // Finish hands back the child's own exit code, here the 3 of "exit 3". It comes before the
    // checks of Out and Err, so that both streams are complete when compared.
    EXPECT_EQ(child.Finish(), 3);
    EXPECT_EQ(child.Out(), c.out);
    EXPECT_EQ(child.Err(), "oops\r\n");
    EXPECT_EQ(child.Pid(), -1);
  }
}

// A signal ends a Windows child at once, with the status an unhandled signal gives elsewhere.
TEST(ChildProcess, WaitsForOutputThenSignal) {
  for (const bool stop : {false, true}) {
    SCOPED_TRACE(stop ? "Stop" : "Signal");
    // A "for /l" with step 0 counts from 0 towards 1 and never gets there, so the child runs until
    // it is ended from outside. "ready" goes to stderr first, as the sign that the command line is
    // being executed.
    ChildProcess child(Cmd(), {"/c", "echo ready>&2& for /l %i in (0,0,1) do @rem"});
    ASSERT_TRUE(child.Started());
    EXPECT_TRUE(child.WaitForStderr("ready"));
    EXPECT_TRUE(child.Running());
    // Running out of time gives -1 and leaves the child alive, which the Stop or Signal below
    // relies on.
    EXPECT_EQ(child.Finish(milliseconds(100)), -1) << "still running at the limit";
    if (stop) {
      EXPECT_EQ(child.Stop(milliseconds(5000)), -1);
    } else {
      EXPECT_TRUE(child.Signal(15));
      EXPECT_EQ(child.Finish(), 128 + 15);
    }
    EXPECT_FALSE(child.Running());
    EXPECT_FALSE(child.Signal(15)) << "reaped: nothing to signal";
    EXPECT_FALSE(child.WaitForStderr("never")) << "the streams have ended";
  }
}

TEST(ChildProcess, BothStreamsToOneFile) {
  const TempDir dir;
  // Longer than the 17 bytes the child writes, so a file that was not truncated would show a
  // leftover tail.
  dir.Write("out.txt", "old content that is replaced\n");
  ChildProcess child(Cmd(), {"/c", "echo one& echo two>&2& echo three"},
                     ChildOptions().WithOutputFile((dir / "out.txt").string()));
  ASSERT_TRUE(child.Started());
  EXPECT_EQ(child.Finish(), 0);
  // The lines stand in the order written, though "two" went to stderr: neither stream overwrites
  // the other's part of the file.
  EXPECT_EQ(ReadFile(dir / "out.txt"), "one\r\ntwo\r\nthree\r\n");
  EXPECT_EQ(child.Out(), "");
}

TEST(ChildProcess, MissingProgramDoesNotStart) {
  ChildProcess child("C:\\nonexistent\\program.exe", {});
  EXPECT_FALSE(child.Started());
  EXPECT_EQ(child.Finish(milliseconds(100)), -1);
  EXPECT_FALSE(child.Running());
}

}  // namespace
}  // namespace tarnwick::testing
