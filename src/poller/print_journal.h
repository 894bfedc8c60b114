// The journal of printed jobs beside the settings file, so the de-duplication memory survives a
// restart or a crash: one line per printed job key, appended and flushed to disk after the output
// took the job and before its acknowledgement goes out. At start-up it is read back; a torn or
// corrupt line (a power cut during an append) is skipped. Once it holds a few times the memory's
// window it is rewritten with the remembered keys alone (temporary file, flush, rename). Used by
// the poll loop alone; not thread-safe.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace tarnwick::poller {

inline constexpr std::string_view kJournalFileName = "printed-jobs.journal";

// One journal line for a key: CRC-32 of the key in hex, a blank, the key in Base64, a line feed.
std::string JournalLine(std::string_view key);

class PrintJournal {
 public:
  // The file is rewritten once it holds more than this many times the window.
  static constexpr std::size_t kCompactFactor = 4;
  // Only this much of the file's end is read back: many times what a compacted journal holds.
  static constexpr std::size_t kMaxReadBytes = 4 << 20;

  struct Contents {
    std::vector<std::string> keys;  // oldest first
    std::size_t skipped = 0;        // torn or corrupt lines left out
  };

  // Opens the journal at `path`, creating it (and its folder) readable by the owner alone, and
  // reads back what it holds. Errors: the folder or the file cannot be made, opened or read.
  static Result<std::unique_ptr<PrintJournal>> Open(std::string path, std::size_t window,
                                                    Contents& contents);
  ~PrintJournal();
  PrintJournal(const PrintJournal&) = delete;
  PrintJournal& operator=(const PrintJournal&) = delete;

  // Appends one key and flushes it to disk.
  Result<void> Append(std::string_view key) { return AppendLine(JournalLine(key)); }
  // The same with the line made beforehand, so the write follows a print without a gap.
  Result<void> AppendLine(std::string_view line);
  // True once the file has grown past its bound; after a failed rewrite, again a window later.
  bool CompactionDue() const { return lines_ > compact_at_; }
  // Replaces the file with these keys, oldest first.
  Result<void> Compact(std::span<const std::string> keys);

  const std::string& Path() const { return path_; }

 private:
  PrintJournal(std::string path, std::size_t window, int fd);
  Result<void> Reopen();

  std::string path_;
  std::size_t window_;
  std::size_t compact_at_;
  int fd_ = -1;
  std::size_t lines_ = 0;       // lines in the file, good or not
  bool needs_newline_ = false;  // the file ends in a torn line
};

}  // namespace tarnwick::poller
