// What drawing one receipt preview may cost. The interpreter asks the budget before each piece of
// work (a character, a picture, a symbol, and a symbol it refuses too, since it was asked for),
// so a receipt that would take seconds or hundreds of megabytes stops early with
// "preview too large: ..." instead. Work is counted rather than timed, so one receipt always gets
// the same answer; a time limit and a cancel hook (the client went away) back the count up.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string_view>

#include "base/error.h"

namespace tarnwick::ticket_preview {

struct PreviewLimits {
  // Units of drawing work, each about one dot drawn, copied or read (under a nanosecond on the
  // development machine; font rendering is the dearest per unit). A typical receipt takes about
  // kTypicalReceiptWork; the limit keeps the worst receipt near 0.3 s.
  std::int64_t work = 400'000'000;
  // Dots held at once, one byte each: the roll and the picture being drawn (an 80 mm roll at its
  // longest holds 11.5 million).
  std::int64_t dots = std::int64_t{32} << 20;
  std::chrono::milliseconds time{10'000};  // only for a machine far slower than counted
};

inline constexpr PreviewLimits kPreviewLimits{};
// The failure of a render nobody waits for any more.
inline constexpr std::string_view kPreviewStopped =
    "preview stopped: nobody is waiting for it any more";
inline constexpr PreviewLimits kNoPreviewLimits{std::numeric_limits<std::int64_t>::max(),
                                                std::numeric_limits<std::int64_t>::max(),
                                                std::chrono::milliseconds::max()};
// Roughly what the typical 80 mm receipt (logo, 30 lines, QR code, barcode) costs; the error
// text counts the work limit in these.
inline constexpr std::int64_t kTypicalReceiptWork = 2'000'000;

class PreviewBudget {
 public:
  // `cancelled` says whether nobody waits for the picture any more; it and the clock are
  // consulted every kCheckEvery units of work.
  explicit PreviewBudget(const PreviewLimits& limits = kPreviewLimits,
                         std::function<bool()> cancelled = {});

  // Counts `units` of work about to be done: false, and failed, past the limit, past the time
  // limit or once cancelled. After the first failure every call fails.
  bool Take(std::int64_t units);
  // Whether `dots` may be held at once (the roll with what it holds, or a picture being drawn);
  // false, and failed, past the limit.
  bool Hold(std::int64_t dots);

  bool Failed() const { return error_.has_value(); }
  // "preview too large: ..." (kind TooLarge) or "preview stopped: ..." when cancelled.
  Error Failure() const { return error_.value_or(Error{}); }
  std::int64_t Work() const { return work_; }

  static constexpr std::int64_t kCheckEvery = std::int64_t{1} << 20;

 private:
  bool Fail(ErrorKind kind, std::string message);

  PreviewLimits limits_;
  std::function<bool()> cancelled_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::int64_t work_ = 0;
  std::int64_t next_check_ = 0;
  std::optional<Error> error_;
};

}  // namespace tarnwick::ticket_preview
