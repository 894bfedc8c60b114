// The settings store where POSIX defines the behaviour: the fallback from XDG_CONFIG_HOME to HOME,
// and permission bits.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "config/store_testing.h"
#include "files/files.h"
#include "testing/files.h"

namespace tarnwick::config {
namespace {

namespace fs = std::filesystem;

using testing::ModeOf;
using testing::WriteFile;

// Without XDG_CONFIG_HOME the folder is under HOME; without either there is none.
TEST_F(StoreTest, DefaultPathFallsBackToHome) {
  // With this variable gone the path is built from HOME, which the fixture points at dir_.
  env_.Unset("XDG_CONFIG_HOME");
  auto p = DefaultPath();
  ASSERT_TRUE(p);
  EXPECT_EQ(*p, dir_ + "/.config/TarnwickAgent/config.json");

  env_.Unset("HOME");
  EXPECT_FALSE(DefaultPath());
  // An empty path makes Load ask DefaultPath, so it fails before any file is opened.
  EXPECT_FALSE(Load(""));
  ASSERT_FALSE(SettingsDir());
  EXPECT_EQ(SettingsDir().error().kind, ErrorKind::NotFound);
}

TEST_F(StoreTest, MakePrivateTightensAReadableFile) {
  const std::string file = Path("config.json");
  struct Case {
    mode_t mode;  // 0: no file
    bool changed;
  } cases[] = {{0644, true}, {0640, true}, {0604, true}, {0600, false}, {0400, false}, {0, false}};
  // The table covers group bits, other bits, already private modes and no file at all, which is a
  // plain false and not an error.
  for (const Case& c : cases) {
    // The trace prints the mode in decimal: 0644 shows as 420.
    SCOPED_TRACE(c.mode);
    fs::remove(file);
    if (c.mode != 0) {
      WriteFile(file, "{}");
      // Set explicitly, because the mode of a newly created file depends on the umask.
      ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
    }
    auto changed = files::MakePrivate(file);
    ASSERT_TRUE(changed) << changed.error().message;
    EXPECT_EQ(*changed, c.changed);
    if (c.mode != 0) {
      // An already private file keeps its exact mode: 0400 is not widened to 0600.
      EXPECT_EQ(ModeOf(file), c.changed ? 0600u : c.mode);
    }
  }

  const std::string folder = Path("TarnwickAgent");
  fs::create_directory(folder);
  for (const mode_t mode : {0755, 0750, 0700}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(::chmod(folder.c_str(), mode), 0);
    auto changed = files::MakePrivate(folder);
    ASSERT_TRUE(changed) << changed.error().message;
    EXPECT_EQ(*changed, mode != 0700);
    EXPECT_EQ(ModeOf(folder), 0700u);
  }
}

}  // namespace
}  // namespace tarnwick::config
