#include "poller/print_journal.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "testing/temp_dir.h"

namespace tarnwick::poller {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Opened {
  std::unique_ptr<PrintJournal> journal;
  PrintJournal::Contents contents;
};

Opened Open(const fs::path& path, std::size_t window = 500) {
  Opened out;
  auto journal = PrintJournal::Open(path.string(), window, out.contents);
  EXPECT_TRUE(journal) << journal.error().message;
  if (journal) out.journal = std::move(*journal);
  return out;
}

class Journal : public ::testing::Test {
 protected:
  tarnwick::testing::TempDir dir_{"tarnwick-journal"};
  fs::path path_ = dir_ / "TarnwickAgent" / std::string(kJournalFileName);
};

TEST_F(Journal, KeysComeBackExactlyAfterARestart) {
  const std::vector<std::string> keys = {"job-1", std::string("nul\0byte", 8), "line\nfeed",
                                         "\xff\xfe not UTF-8", std::string(256, 'k')};
  {
    Opened first = Open(path_);  // the folder is made too
    EXPECT_TRUE(first.contents.keys.empty());
    for (const auto& k : keys) ASSERT_TRUE(first.journal->Append(k));
  }
  EXPECT_EQ(fs::status(path_).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  Opened again = Open(path_);
  EXPECT_EQ(again.contents.keys, keys);
  EXPECT_EQ(again.contents.skipped, 0u);
}

// A power cut can leave a torn append, zeros or garbage: those lines are skipped, the rest kept,
// and the next append starts on a line of its own.
TEST_F(Journal, TornOrCorruptLinesAreSkipped) {
  const std::string a = JournalLine("a"), b = JournalLine("b");
  std::string flipped = JournalLine("c");
  flipped[flipped.size() - 3] ^= 0x01;  // the key no longer matches its checksum
  struct Case {
    const char* name;
    std::string content;
    std::vector<std::string> keys;
    std::size_t skipped;
  } cases[] = {
      {"torn last append", a + b + b.substr(0, 5), {"a", "b"}, 1},
      {"zeros after a crash", a + std::string(4096, '\0'), {"a"}, 1},
      {"bit flip in the middle", a + flipped + b, {"a", "b"}, 1},
      {"not a journal at all", "{\"store_url\":\"x\"}\n\n<html>\n", {}, 2},
      {"empty", "", {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::create_directories(path_.parent_path());
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << c.content;
    {
      Opened o = Open(path_);
      EXPECT_EQ(o.contents.keys, c.keys);
      EXPECT_EQ(o.contents.skipped, c.skipped);
      ASSERT_TRUE(o.journal->Append("after"));
    }
    std::vector<std::string> want = c.keys;
    want.push_back("after");
    EXPECT_EQ(Open(path_).contents.keys, want);
  }
}

// Only a regular file is a journal; anything else is refused at once, and nothing is written
// through a symbolic link.
TEST_F(Journal, AnythingButARegularFileIsRefused) {
  const fs::path target = dir_ / "target";
  const struct {
    const char* what;
    std::function<void()> make;
  } cases[] = {
      {"a folder", [&] { fs::create_directories(path_); }},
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

// Past four windows of lines the file is rewritten with the keys given, through a temporary file
// renamed into place; appends then go to the new file.
TEST_F(Journal, CompactionKeepsTheFileBounded) {
  Opened o = Open(path_, 3);
  std::vector<std::string> written;
  for (int i = 0; i < 12; ++i) {
    written.push_back("k" + std::to_string(i));
    ASSERT_TRUE(o.journal->Append(written.back()));
  }
  EXPECT_FALSE(o.journal->CompactionDue());
  ASSERT_TRUE(o.journal->Append("k12"));
  EXPECT_TRUE(o.journal->CompactionDue());
  struct stat before {};
  ASSERT_EQ(::stat(path_.c_str(), &before), 0);

  const std::vector<std::string> window = {"k10", "k11", "k12"};
  ASSERT_TRUE(o.journal->Compact(window));
  EXPECT_FALSE(o.journal->CompactionDue());
  struct stat after {};
  ASSERT_EQ(::stat(path_.c_str(), &after), 0);
  EXPECT_NE(before.st_ino, after.st_ino);  // replaced, not rewritten in place
  EXPECT_EQ(ReadAll(path_), JournalLine("k10") + JournalLine("k11") + JournalLine("k12"));
  EXPECT_EQ(fs::status(path_).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_FALSE(fs::exists(path_.string() + ".tmp"));

  ASSERT_TRUE(o.journal->Append("k13"));
  EXPECT_EQ(Open(path_, 3).contents.keys, (std::vector<std::string>{"k10", "k11", "k12", "k13"}));
}

// A journal grown far too big (written by something else) is read from its end only and due
// for a rewrite at once.
TEST_F(Journal, AnOversizedFileIsReadFromItsEnd) {
  fs::create_directories(path_.parent_path());
  std::string content;
  for (int i = 0; content.size() <= PrintJournal::kMaxReadBytes + 1000; ++i)
    content += JournalLine("old-" + std::to_string(i));
  content += JournalLine("newest");
  std::ofstream(path_, std::ios::binary) << content;
  Opened o = Open(path_);
  ASSERT_FALSE(o.contents.keys.empty());
  EXPECT_EQ(o.contents.keys.back(), "newest");
  EXPECT_EQ(o.contents.skipped, 0u);  // the cut first line is not counted as corrupt
  EXPECT_TRUE(o.journal->CompactionDue());
}

}  // namespace
}  // namespace tarnwick::poller
