// The print journal's test fixture: a journal file in a fresh folder, and its reading.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "poller/print_journal.h"
#include "testing/temp_dir.h"

namespace tarnwick::poller {

inline std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Opened {
  std::unique_ptr<PrintJournal> journal;
  PrintJournal::Contents contents;
};

inline Opened Open(const std::filesystem::path& path, std::size_t window = 500) {
  Opened out;
  auto journal = PrintJournal::Open(path.string(), window, out.contents);
  EXPECT_TRUE(journal) << journal.error().message;
  if (journal) out.journal = std::move(*journal);
  return out;
}

class Journal : public ::testing::Test {
 protected:
  tarnwick::testing::TempDir dir_{"tarnwick-journal"};
  std::filesystem::path path_ = dir_ / "TarnwickAgent" / std::string(kJournalFileName);
};

// Fills a journal with a window of 3 past the point of compaction: its keys k0 to k12.
inline void FillPastCompaction(PrintJournal& journal) {
  for (int i = 0; i < 12; ++i) ASSERT_TRUE(journal.Append("k" + std::to_string(i)));
  EXPECT_FALSE(journal.CompactionDue());
  ASSERT_TRUE(journal.Append("k12"));
  EXPECT_TRUE(journal.CompactionDue());
}

}  // namespace tarnwick::poller
