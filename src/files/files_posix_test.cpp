#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <utility>

#include "files/files.h"
#include "testing/files.h"
#include "testing/temp_dir.h"

namespace tarnwick::files {
namespace {

namespace fs = std::filesystem;

// Under a tight umask the two folder modes differ: one leaves the umask to the system, the
// other sets every folder it creates (parents included) to the asked mode.
TEST(MakeDirs, CreatesParentsWithTheAskedMode) {
  const testing::TempDir tmp("tarnwick-files");
  const mode_t old_mask = ::umask(077);
  const std::string masked = tmp.Str() + "/m/n";
  const std::string exact = tmp.Str() + "/e/f";
  const auto made_masked = MakeDirs(masked, 0755);
  const auto made_exact = MakeDirs(exact, 0755, FolderMode::Exact);
  ::umask(old_mask);
  ASSERT_TRUE(made_masked) << made_masked.error().message;
  ASSERT_TRUE(made_exact) << made_exact.error().message;
  EXPECT_EQ(testing::ModeOf(tmp.Str() + "/m"), 0700u);
  EXPECT_EQ(testing::ModeOf(masked), 0700u);
  EXPECT_EQ(testing::ModeOf(tmp.Str() + "/e"), 0755u);
  EXPECT_EQ(testing::ModeOf(exact), 0755u);
  EXPECT_TRUE(MakeDirs(exact, 0700)) << "an existing folder is fine and keeps its mode";
  EXPECT_EQ(testing::ModeOf(exact), 0755u);
}

TEST(MakeDirs, AFileInTheWayFails) {
  const testing::TempDir tmp("tarnwick-files");
  testing::WriteFile(tmp.Path() / "file", "x");
  for (const std::string& dir : {tmp.Str() + "/file", tmp.Str() + "/file/sub"}) {
    SCOPED_TRACE(dir);
    const auto made = MakeDirs(dir, 0755);
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().message, "mkdir " + tmp.Str() + "/file: not a directory");
    EXPECT_EQ(made.error().kind, ErrorKind::Io);
  }
  EXPECT_EQ(OsError("open", "/x", ENOENT).kind, ErrorKind::NotFound);
  EXPECT_EQ(OsError("open", "/x", ENOENT).message, "open /x: no such file or directory");
}

// The journal's and the log's appends: the mode of a file that was there is kept or set, and a
// tail read past the limit says the head was cut.
TEST(AppendFile, ModesAndTail) {
  const testing::TempDir dir("append");
  for (const auto& [open_mode, want] :
       {std::pair{OpenMode::KeepExisting, 0644u}, std::pair{OpenMode::Exact, 0600u}}) {
    const std::string path = (dir / "f").string();
    testing::WriteFile(path, "0123");
    ::chmod(path.c_str(), 0644);
    auto fd = OpenForAppend(path, 0600, open_mode);
    ASSERT_TRUE(fd) << fd.error().message;
    ASSERT_TRUE(WriteAll(*fd, "456789", path));
    EXPECT_EQ(testing::ModeOf(path), want);
    EXPECT_EQ(SizeOf(*fd), 10u);

    bool cut = false;
    EXPECT_EQ(ReadTail(*fd, path, 4, cut).value_or("?"), "6789");
    EXPECT_TRUE(cut);
    EXPECT_EQ(ReadTail(*fd, path, 64, cut).value_or("?"), "0123456789");
    EXPECT_FALSE(cut);
    Close(*fd);
  }
  const auto missing = OpenForAppend((dir / "no/such/folder").string(), 0600);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, ErrorKind::NotFound);
}

}  // namespace
}  // namespace tarnwick::files
