#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "desktop/single_instance.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace tarnwick::desktop {
namespace {

namespace fs = std::filesystem;

// A temporary settings folder, with HOME and XDG_CONFIG_HOME pointing there too.
class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = tmp_.emplace("tarnwick-lock").Path();
    env_.Set("HOME", root_.string()).Set("XDG_CONFIG_HOME", (root_ / "config").string());
  }
  void TearDown() override {
    env_.Restore();
    tmp_.reset();
  }
  fs::path Folder() const { return root_ / "config/TarnwickAgent"; }
  fs::path LockFile() const { return Folder() / "agent.lock"; }
  SingleInstance Acquire() const { return AcquireSingleInstance(Folder().string()); }

  // Starts a process that takes the lock, reports what it got on a pipe and waits to be killed.
  pid_t StartHolder(bool& holder_already_running) {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(fds[0]);
      const SingleInstance si = Acquire();
      const char answer = si.already_running ? 'R' : 'L';
      (void)!::write(fds[1], &answer, 1);
      ::pause();
      ::_exit(0);
    }
    ::close(fds[1]);
    char answer = 0;
    const bool got = ::read(fds[0], &answer, 1) == 1;
    ::close(fds[0]);
    holder_already_running = answer == 'R';
    return got ? pid : -1;
  }
  static void KillAndReap(pid_t pid) {
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
  }

  std::optional<testing::TempDir> tmp_;  // renewed by each SetUp
  fs::path root_;
  testing::ScopedEnv env_;
};

TEST_F(SingleInstanceTest, SecondProcessSeesTheFirstUntilItEnds) {
  bool first_running = true;
  const pid_t first = StartHolder(first_running);
  ASSERT_GT(first, 0);
  EXPECT_FALSE(first_running) << "the first process takes the lock";

  const SingleInstance second = Acquire();
  EXPECT_TRUE(second.already_running);
  second.release();  // does nothing

  // Killed holder: the system drops its lock; the file left behind does not block.
  KillAndReap(first);
  ASSERT_TRUE(fs::exists(LockFile()));
  const SingleInstance third = Acquire();
  EXPECT_FALSE(third.already_running);

  // While this process holds it, another process is refused; after release it may take it.
  bool other_running = false;
  const pid_t other = StartHolder(other_running);
  ASSERT_GT(other, 0);
  EXPECT_TRUE(other_running);
  KillAndReap(other);
  third.release();
  third.release();  // a second call is harmless
  const pid_t after = StartHolder(other_running);
  ASSERT_GT(after, 0);
  EXPECT_FALSE(other_running);
  KillAndReap(after);

  // Nothing is written into the file, and release does not delete it.
  EXPECT_EQ(fs::file_size(LockFile()), 0u);
  struct stat st {};
  ASSERT_EQ(::stat(LockFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SingleInstanceTest, ProgramsStartedByTheHolderDoNotKeepTheLock) {
  // The holder starts a long-running program (as it starts a browser) and then dies without
  // releasing: the program must not have inherited the lock.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t holder = ::fork();
  if (holder == 0) {
    ::close(fds[0]);
    const SingleInstance si = Acquire();
    // The close-on-exec pipe reads end-of-file once the program has replaced the forked copy.
    int exec_seen[2];
    if (::pipe(exec_seen) != 0 || ::fcntl(exec_seen[1], F_SETFD, FD_CLOEXEC) != 0) ::_exit(1);
    pid_t program = ::fork();
    if (program == 0) {
      ::execlp("sleep", "sleep", "30", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(exec_seen[1]);
    char byte;
    while (::read(exec_seen[0], &byte, 1) > 0) {
    }
    if (si.already_running) program = -1;
    (void)!::write(fds[1], &program, sizeof program);
    ::pause();
    ::_exit(0);
  }
  ::close(fds[1]);
  pid_t program = 0;
  ASSERT_EQ(::read(fds[0], &program, sizeof program), static_cast<ssize_t>(sizeof program));
  ::close(fds[0]);
  ASSERT_GT(program, 0);
  KillAndReap(holder);
  const SingleInstance next = Acquire();
  EXPECT_FALSE(next.already_running);
  next.release();
  ::kill(program, SIGKILL);
}

TEST_F(SingleInstanceTest, UnusableFolderRunsUnprotected) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& root)> prepare;
    bool no_folder = false;
  } const cases[] = {
      {"no configuration directory", [](const fs::path&) {}, true},
      {"folder cannot be created (a file is in the way)",
       [](const fs::path& root) { std::ofstream(root / "config") << "file"; }},
      {"lock path is a folder",
       [](const fs::path& root) {
         fs::create_directories(root / "config/TarnwickAgent/agent.lock");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    c.prepare(root_);
    const SingleInstance si = c.no_folder ? AcquireSingleInstance("") : Acquire();
    EXPECT_FALSE(si.already_running);
    ASSERT_TRUE(si.release);
    si.release();
  }
}

TEST_F(SingleInstanceTest, CreatesTheSettingsFolder) {
  const SingleInstance si = Acquire();
  EXPECT_FALSE(si.already_running);
  EXPECT_TRUE(fs::is_regular_file(LockFile()));
  struct stat st {};
  ASSERT_EQ(::stat(LockFile().parent_path().c_str(), &st), 0);
  EXPECT_EQ(
      st.st_mode & 0777, 0755u & ~[] {
        mode_t m = ::umask(0);
        ::umask(m);
        return m;
      }());
  si.release();
}

}  // namespace
}  // namespace tarnwick::desktop
