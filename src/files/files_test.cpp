/*
 * Runs the path, write, folder and append helpers and compares what they return with what is then
 * on disk. DirName is checked on strings alone with the path style passed in, so Windows paths are
 * covered on every system; the other tests work on real files inside a temporary folder of their
 * own. Failures are judged by error kind, and by message where the wording matters.
 */
#include "files/files.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "testing/files.h"
#include "testing/temp_dir.h"

namespace tarnwick::files {
namespace {

namespace fs = std::filesystem;

// A trailing or doubled separator adds no level: "/a/b/c/" gives "/a/b" and "/a//b" gives "/a". A
// root is its own parent and a bare name gives ".", the two results at which the Windows MakeDirs
// stops climbing. A backslash separates only in the Windows style.
TEST(DirName, FolderPart) {
  const struct {
    PathStyle style;
    std::string_view path, want;
  } cases[] = {
      {PathStyle::Posix, "/a/b/c", "/a/b"},
      {PathStyle::Posix, "/a/b/c/", "/a/b"},
      {PathStyle::Posix, "/a//b", "/a"},
      {PathStyle::Posix, "c", "."},
      {PathStyle::Posix, "/c", "/"},
      {PathStyle::Posix, "/", "/"},
      {PathStyle::Posix, "a/b", "a"},
      {PathStyle::Posix, "a\\b", "."},
      {PathStyle::Windows, "C:\\Users\\shop\\config.json", "C:\\Users\\shop"},
      {PathStyle::Windows, "C:\\Users\\shop\\", "C:\\Users"},
      {PathStyle::Windows, "C:\\Users/shop/config.json", "C:\\Users/shop"},
      {PathStyle::Windows, "C:\\config.json", "C:\\"},
      {PathStyle::Windows, "C:\\", "C:\\"},
      {PathStyle::Windows, "C:config.json", "C:"},
      {PathStyle::Windows, "\\\\server\\share\\f", "\\\\server\\share"},
      {PathStyle::Windows, "config.json", "."},
  };
  for (const auto& c : cases) EXPECT_EQ(DirName(c.path, c.style), c.want) << c.path;
}

// The settings' write: the new bytes replace the old, nothing is left beside them, and a file
// that is not there reads as missing rather than as an error.
TEST(ReplaceFile, ReplacesAndReadsBack) {
  const testing::TempDir tmp("tarnwick-files");
  const std::string path = (tmp / "config.json").string();
  bool missing = false;
  // An error would turn into "?", so the empty string here proves the read succeeded.
  EXPECT_EQ(ReadFile(path, missing).value_or("?"), "");
  EXPECT_TRUE(missing);
  // The contents shrink from 7 bytes to 2 to 0, so bytes left over from a longer one would show.
  // The last also tells an empty file from a missing one.
  for (const std::string_view content : {"{\"a\":1}", "{}", ""}) {
    ASSERT_TRUE(ReplaceFile(path, content, 0600));
    EXPECT_EQ(ReadFile(path, missing).value_or("?"), content);
    EXPECT_FALSE(missing);
  }
  EXPECT_FALSE(Exists(path + ".tmp"));
  ASSERT_TRUE(RemoveFile(path));
  EXPECT_FALSE(Exists(path));
  EXPECT_TRUE(RemoveFile(path)) << "a file that is not there is fine";

  // Missing parent folders are not created on the way; the caller has to make them first.
  const auto into_missing_folder = ReplaceFile((tmp / "no/such/config.json").string(), "x", 0600);
  ASSERT_FALSE(into_missing_folder);
  EXPECT_EQ(into_missing_folder.error().kind, ErrorKind::NotFound);
}

TEST(MakeDirs, CreatesParentsAndRefusesAFileInTheWay) {
  const testing::TempDir tmp("tarnwick-files");
  const std::string deep = (tmp / "a/b/c").string();
  ASSERT_TRUE(MakeDirs(deep, 0700));
  EXPECT_TRUE(fs::is_directory(deep));
  EXPECT_TRUE(MakeDirs(deep, 0700)) << "an existing folder is fine";

  testing::WriteFile(tmp.Path() / "file", "x");
  // Both paths must name "/file" in the error: for "/file/sub" the obstacle is the parent, not the
  // folder asked for.
  for (const std::string& dir : {tmp.Str() + "/file", tmp.Str() + "/file/sub"}) {
    SCOPED_TRACE(dir);
    const auto made = MakeDirs(dir, 0755);
    ASSERT_FALSE(made);
    EXPECT_TRUE(made.error().message.starts_with("mkdir " + tmp.Str() + "/file: "))
        << made.error().message;
    EXPECT_EQ(made.error().kind, ErrorKind::Io);
  }
}

// The log's appends: every write lands at the end, a tail read past the limit says the head was
// cut, and the file may be renamed while it is open (the log starts a new file that way).
TEST(AppendFile, AppendsTailsAndRenamesWhileOpen) {
  const testing::TempDir dir("append");
  const std::string path = (dir / "agent.log").string();
  testing::WriteFile(path, "0123");
  auto fd = OpenForAppend(path, 0600);
  ASSERT_TRUE(fd) << fd.error().message;
  ASSERT_TRUE(WriteAll(*fd, "45", path));
  bool cut = false;
  EXPECT_EQ(ReadTail(*fd, path, 64, cut).value_or("?"), "012345");
  // Follows a read on the same descriptor, which must not move where the next write lands: 6 bytes
  // plus 4 make 10.
  ASSERT_TRUE(WriteAll(*fd, "6789", path));
  EXPECT_EQ(SizeOf(*fd), 10u);
  // With 10 bytes and a limit of 4 the read starts at offset 6. The wider read below must set
  // `cut` back to false.
  EXPECT_EQ(ReadTail(*fd, path, 4, cut).value_or("?"), "6789");
  EXPECT_TRUE(cut);
  EXPECT_EQ(ReadTail(*fd, path, 64, cut).value_or("?"), "0123456789");
  EXPECT_FALSE(cut);
  EXPECT_TRUE(SyncToDisk(*fd, path));

  ASSERT_TRUE(Rename(path, path + ".1"));
  // The descriptor follows the renamed file, so "!" ends up in ".1" and the old name is not
  // created again.
  ASSERT_TRUE(WriteAll(*fd, "!", path));
  Close(*fd);
  EXPECT_EQ(testing::ReadFile(path + ".1"), "0123456789!");
  EXPECT_FALSE(Exists(path));

  const auto missing = OpenForAppend((dir / "no/such/folder").string(), 0600);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, ErrorKind::NotFound);
}

// A folder gets the kind Invalid rather than Io, so a caller can tell a wrong path from a failing
// disk.
TEST(AppendFile, RegularOnlyRefusesAFolder) {
  const testing::TempDir dir("append");
  const std::string folder = (dir / "journal").string();
  ASSERT_TRUE(MakeDirs(folder, 0700));
  const auto opened = OpenForAppend(folder, 0600, OpenMode::KeepExisting, FileKind::RegularOnly);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().kind, ErrorKind::Invalid);
  EXPECT_EQ(opened.error().message, folder + " is a folder, not a regular file");
}

}  // namespace
}  // namespace tarnwick::files
