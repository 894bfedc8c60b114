#include "poller/print_journal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "poller/print_journal_testing.h"
#include "testing/files.h"

namespace tarnwick::poller {
namespace {

namespace fs = std::filesystem;

TEST_F(Journal, KeysComeBackExactlyAfterARestart) {
  const std::vector<std::string> keys = {"job-1", std::string("nul\0byte", 8), "line\nfeed",
                                         "\xff\xfe not UTF-8", std::string(256, 'k')};
  {
    Opened first = Open(path_);  // the folder is made too
    EXPECT_TRUE(first.contents.keys.empty());
    for (const auto& k : keys) ASSERT_TRUE(first.journal->Append(k));
  }
  EXPECT_EQ(testing::ModeOf(path_), 0600u);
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

// Only a regular file is a journal: a folder in its place is refused at once.
TEST_F(Journal, AFolderIsRefused) {
  fs::create_directories(path_);
  PrintJournal::Contents contents;
  auto journal = PrintJournal::Open(path_.string(), 500, contents);
  ASSERT_FALSE(journal);
  EXPECT_EQ(journal.error().kind, ErrorKind::Invalid);
  EXPECT_EQ(journal.error().message, path_.string() + " is a folder, not a regular file");
}

// Past four windows of lines the file is rewritten with the keys given; appends then go to the
// new file.
TEST_F(Journal, CompactionKeepsTheFileBounded) {
  Opened o = Open(path_, 3);
  FillPastCompaction(*o.journal);
  const std::vector<std::string> window = {"k10", "k11", "k12"};
  ASSERT_TRUE(o.journal->Compact(window));
  EXPECT_FALSE(o.journal->CompactionDue());
  EXPECT_EQ(ReadAll(path_), JournalLine("k10") + JournalLine("k11") + JournalLine("k12"));
  EXPECT_FALSE(fs::exists(path_.string() + ".tmp"));

  ASSERT_TRUE(o.journal->Append("k13"));
  EXPECT_EQ(Open(path_, 3).contents.keys, (std::vector<std::string>{"k10", "k11", "k12", "k13"}));
}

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
