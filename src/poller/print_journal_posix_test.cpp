// The print journal where POSIX defines the file: special files and symbolic links in its
// place, its replacement by compaction and its mode.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "poller/print_journal_testing.h"
#include "testing/files.h"

namespace tarnwick::poller {
namespace {

namespace fs = std::filesystem;

// Special files are refused as a folder is, and nothing is written through a symbolic link.
TEST_F(Journal, AnythingButARegularFileIsRefused) {
  const fs::path target = dir_ / "target";
  const struct {
    const char* what;
    std::function<void()> make;
  } cases[] = {
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0); }},
      {"a symbolic link",
       [&] {
         std::ofstream(target) << "other file";
         fs::create_symlink(target, path_);
       }},
      {"a symbolic link", [&] { fs::create_symlink("/dev/null", path_); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_ / "TarnwickAgent");
    fs::create_directories(path_.parent_path());
    c.make();
    PrintJournal::Contents contents;
    auto journal = PrintJournal::Open(path_.string(), 500, contents);
    ASSERT_FALSE(journal);
    EXPECT_EQ(journal.error().kind, ErrorKind::Invalid);
    EXPECT_EQ(journal.error().message, path_.string() + " is " + c.what + ", not a regular file");
  }
  EXPECT_EQ(ReadAll(target), "other file");
}

// Compaction writes a temporary file, private like the journal, and renames it into place.
TEST_F(Journal, CompactionReplacesThePrivateFile) {
  Opened o = Open(path_, 3);
  FillPastCompaction(*o.journal);
  struct stat before {};
  ASSERT_EQ(::stat(path_.c_str(), &before), 0);
  const std::vector<std::string> window = {"k10", "k11", "k12"};
  ASSERT_TRUE(o.journal->Compact(window));
  struct stat after {};
  ASSERT_EQ(::stat(path_.c_str(), &after), 0);
  EXPECT_NE(before.st_ino, after.st_ino);  // replaced, not rewritten in place
  EXPECT_EQ(testing::ModeOf(path_), 0600u);
}

}  // namespace
}  // namespace tarnwick::poller
