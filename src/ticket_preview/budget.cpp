/*
 * Adds up the work of one preview against its limits and keeps the first failure, after which Take
 * and Hold refuse at once. Work accumulates over the calls, while Hold compares each size on its
 * own and stores nothing.
 */
#include "ticket_preview/budget.h"

#include <algorithm>
#include <string>
#include <utility>

namespace tarnwick::ticket_preview {

PreviewBudget::PreviewBudget(const PreviewLimits& limits, std::function<bool()> cancelled)
    : limits_(limits), cancelled_(std::move(cancelled)) {}

bool PreviewBudget::Fail(ErrorKind kind, std::string message) {
  if (!error_) error_ = Error{std::move(message), kind};
  return false;
}

bool PreviewBudget::Take(std::int64_t units) {
  if (Failed()) return false;
  units = std::max<std::int64_t>(units, 0);
  // Compared with what is left, because adding first could overflow under kNoPreviewLimits.
  // Refused work is not counted, so work_ stays within the limit.
  if (units > limits_.work - work_) {
    return Fail(ErrorKind::TooLarge, "preview too large: the receipt has more to draw than " +
                                         std::to_string(limits_.work / kTypicalReceiptWork) +
                                         " ordinary receipts together");
  }
  work_ += units;
  // next_check_ starts at 0, so the first accepted call already asks the hook and reads the clock;
  // the next check comes 1,048,576 units later.
  if (work_ < next_check_) return true;
  next_check_ = work_ + kCheckEvery;
  if (cancelled_ && cancelled_()) {
    return Fail(ErrorKind::Other, std::string(kPreviewStopped));
  }
  const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start_);
  if (spent > limits_.time) {
    return Fail(ErrorKind::TooLarge, "preview too large: drawing it took longer than " +
                                         std::to_string(limits_.time.count() / 1000) + " seconds");
  }
  return true;
}

bool PreviewBudget::Hold(std::int64_t dots) {
  if (Failed()) return false;
  if (dots > limits_.dots) {
    return Fail(ErrorKind::TooLarge, "preview too large: the picture would need more than " +
                                         std::to_string(limits_.dots >> 20) + " MiB of memory");
  }
  return true;
}

}  // namespace tarnwick::ticket_preview
