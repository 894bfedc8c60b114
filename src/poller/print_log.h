// The payloads of the agent's last prints, test prints included, kept in memory so the page can
// show what each one looked like: the ESC/POS bytes of a raw print or the PDF a driver queue got.
// Bounded by count and by bytes, the oldest dropped first. Thread-safe: the poll loop and test
// prints add, web server threads read.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/json.h"

namespace tarnwick::poller {

enum class PrintKind { EscPos, PDF };

// "escpos" or "pdf".
std::string_view KindWord(PrintKind kind);

// A kept print as GET /api/prints lists it.
struct PrintEntry {
  std::int64_t id = 0;
  std::string time_utc;  // when it printed, YYYY-MM-DDThh:mm:ssZ
  std::string job_token;
  std::string order_number;  // "TEST" for a test print
  std::string output;        // the output's Name()
  std::string kind;          // KindWord
  std::int64_t bytes = 0;    // the payload's size

  bool operator==(const PrintEntry&) const = default;
};

inline constexpr auto JsonFields(std::type_identity<PrintEntry>) {
  using json::Member;
  return std::tuple{Member("id", &PrintEntry::id),
                    Member("time_utc", &PrintEntry::time_utc),
                    Member("job_token", &PrintEntry::job_token),
                    Member("order_number", &PrintEntry::order_number),
                    Member("output", &PrintEntry::output),
                    Member("kind", &PrintEntry::kind),
                    Member("bytes", &PrintEntry::bytes)};
}

// What a print hands to the log.
struct NewPrint {
  std::string job_token;
  std::string order_number;
  std::string output;
  PrintKind kind = PrintKind::EscPos;
  std::string payload;
  int paper_width_mm = 0;  // the job's paper width; 0 when unknown
  std::chrono::system_clock::time_point time = std::chrono::system_clock::now();
};

// One kept print with its bytes; the bytes are shared, so a reader never copies them under the
// log's lock and a print dropped meanwhile stays readable.
struct KeptPrint {
  PrintEntry entry;
  PrintKind kind = PrintKind::EscPos;
  int paper_width_mm = 0;
  std::shared_ptr<const std::string> payload;
  std::shared_ptr<const std::string> rendered;  // the cached picture; null until one is made
};

class PrintLog {
 public:
  static constexpr std::size_t kMaxPrints = 20;
  static constexpr std::size_t kMaxBytes = std::size_t{16} << 20;  // all payloads together
  // Cached pictures have a budget of their own, so looking at previews never drops a print.
  static constexpr std::size_t kMaxRenderedBytes = std::size_t{8} << 20;

  explicit PrintLog(std::size_t max_prints = kMaxPrints, std::size_t max_bytes = kMaxBytes,
                    std::size_t max_rendered_bytes = kMaxRenderedBytes);

  // Keeps the print, dropping the oldest ones until both bounds hold, and returns its id (ids
  // increase from 1). A payload larger than the byte bound is not kept: 0.
  std::int64_t Add(NewPrint print);
  // The kept prints, newest first.
  std::vector<PrintEntry> List() const;
  // The print with this id, or nothing when it is unknown or was dropped.
  std::optional<KeptPrint> Find(std::int64_t id) const;
  // Caches the picture made from print `id`, dropping the oldest cached pictures of other prints
  // to stay within their budget; a picture larger than the budget, or for a print no longer
  // kept, is not cached.
  void KeepRendered(std::int64_t id, std::shared_ptr<const std::string> picture);

 private:
  struct Slot {
    KeptPrint print;
    std::uint64_t rendered_order = 0;  // when its picture was cached, for dropping the oldest
  };
  void DropOldestRendered(std::int64_t keep_id);  // mu_ held

  const std::size_t max_prints_;
  const std::size_t max_bytes_;
  const std::size_t max_rendered_bytes_;
  mutable std::mutex mu_;
  std::deque<Slot> slots_;  // oldest first
  std::size_t bytes_ = 0;
  std::size_t rendered_bytes_ = 0;
  std::uint64_t rendered_counter_ = 0;
  std::int64_t next_id_ = 1;
};

}  // namespace tarnwick::poller
