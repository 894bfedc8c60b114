// What laying out one print document may cost. The planner checks each piece of work against the
// budget before doing it (a symbol's rectangles before they are drawn, text before it is wrapped,
// a picture before it is placed), so a document that would exhaust memory or time fails early
// with "document too large: ..." instead.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>

#include "base/error.h"
#include "images/bitmap.h"

namespace tarnwick::layout {

// The defaults keep any document that fits in a poll reply near 100 MiB and well under a second
// of work, a thousand times what a real receipt or label needs (a few hundred commands, one page
// per copy, one logo).
struct DocumentLimits {
  std::int64_t commands = 200'000;  // drawing commands of all pages (a QR code takes up to 1681)
  std::int64_t pages = 1'000;
  // Distinct pictures: one at the decoder's own limit, or dozens of logos. Embedding costs about
  // 0.15 s of compression per megapixel.
  std::int64_t picture_pixels = std::int64_t{4} << 20;
  std::int64_t text_bytes = std::int64_t{8} << 20;  // text held by drawing commands
  // Wrapping measures each candidate line: a paragraph of n bytes wider than its line, which holds
  // up to c characters, costs about n x min(n, c) character measurements.
  std::int64_t wrap_steps = 500'000'000;
};

inline constexpr DocumentLimits kDocumentLimits{};

// The running cost of one document. The first limit passed is kept as the error; every later
// check then fails too, so the planner stops at the next operation.
class DocumentBudget {
 public:
  explicit DocumentBudget(const DocumentLimits& limits) : limits_(limits) {}

  // Room for `commands` more drawing commands holding `text_bytes` bytes of text?
  bool Fits(std::int64_t commands, std::int64_t text_bytes = 0);
  // Counts commands as they are drawn; false (and failed) past the limits.
  bool Take(std::int64_t commands, std::int64_t text_bytes);
  // Counts a page that the document keeps.
  bool TakePage();
  // Counts a picture's pixels the first time this bitmap is placed.
  bool TakePicture(const images::GreyBitmap* bitmap);
  // Counts the character measurements that wrapping a text costs (wrapMeasureSteps).
  bool TakeWrap(std::int64_t steps);

  bool Failed() const { return !error_.empty(); }
  Error Failure() const { return Error{error_}; }

 private:
  bool Fail(std::string what);

  DocumentLimits limits_;
  std::int64_t commands_ = 0;
  std::int64_t text_bytes_ = 0;
  std::int64_t pages_ = 0;
  std::int64_t picture_pixels_ = 0;
  std::int64_t wrap_steps_ = 0;
  std::unordered_set<const images::GreyBitmap*> pictures_;
  std::string error_;
};

}  // namespace tarnwick::layout
