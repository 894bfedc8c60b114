/*
 * Keeps the running totals of one document and turns the first limit passed into a lasting error.
 * Each check adds the request to its total with a saturating sum, compares that with the limit and
 * only then commits it, so a refused request leaves the totals as they were. Landing exactly on a
 * limit is allowed.
 */
#include "layout/budget.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "layout/saturating.h"

namespace tarnwick::layout {

using images::GreyBitmap;

namespace {

constexpr std::string_view kTooLarge = "document too large: ";

}  // namespace

bool DocumentBudget::Fail(std::string what) {
  // The prefix keeps error_ non-empty whatever `what` holds, and Failed() tests just that.
  if (error_.empty()) error_ = std::string(kTooLarge) + std::move(what);
  return false;
}

// More than a question: a request that does not fit fails the whole document, though nothing is
// counted when it does fit.
bool DocumentBudget::Fits(std::int64_t commands, std::int64_t text_bytes) {
  if (Failed()) return false;
  if (AddSat(commands_, std::max<std::int64_t>(commands, 0)) > limits_.commands) {
    return Fail("more than " + std::to_string(limits_.commands) + " drawing commands");
  }
  if (AddSat(text_bytes_, std::max<std::int64_t>(text_bytes, 0)) > limits_.text_bytes) {
    return Fail("more than " + std::to_string(limits_.text_bytes) + " bytes of text");
  }
  return true;
}

bool DocumentBudget::Take(std::int64_t commands, std::int64_t text_bytes) {
  if (!Fits(commands, text_bytes)) return false;
  commands_ += std::max<std::int64_t>(commands, 0);
  text_bytes_ += std::max<std::int64_t>(text_bytes, 0);
  return true;
}

bool DocumentBudget::TakePage() {
  if (Failed()) return false;
  if (pages_ >= limits_.pages) {
    return Fail("more than " + std::to_string(limits_.pages) + " pages");
  }
  ++pages_;
  return true;
}

bool DocumentBudget::TakePicture(const GreyBitmap* bitmap) {
  if (Failed()) return false;
  // Pictures are told apart by address, so two bitmaps with equal pixels count twice, and a bitmap
  // must outlive the budget's use or a reused address would pass as already counted.
  if (bitmap == nullptr || pictures_.contains(bitmap)) return true;  // embedded once per file
  const std::int64_t pixels = MulSat(bitmap->width, bitmap->height);
  if (AddSat(picture_pixels_, pixels) > limits_.picture_pixels) {
    return Fail("pictures of more than " + std::to_string(limits_.picture_pixels) + " pixels");
  }
  picture_pixels_ += pixels;
  pictures_.insert(bitmap);
  return true;
}

bool DocumentBudget::TakeWrap(std::int64_t steps) {
  if (Failed()) return false;
  if (AddSat(wrap_steps_, std::max<std::int64_t>(steps, 0)) > limits_.wrap_steps) {
    return Fail("more than " + std::to_string(limits_.wrap_steps) + " steps of text wrapping");
  }
  wrap_steps_ += std::max<std::int64_t>(steps, 0);
  return true;
}

}  // namespace tarnwick::layout
