#include "layout/budget.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/document_testing.h"
#include "layout/measure.h"
#include "layout/planner.h"

// Cases name only the fields they set; the rest keep their zero values on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace tarnwick::layout {

using document::Document;
using document::IRCopy;
using document::IROp;
using document::kMaxPaperWidthMM;
using document::Normalize;
using document::NormalizedDocument;
using document::testing::ImageOp;
using document::testing::Roll;
using document::testing::TextOp;
using images::GreyBitmap;

namespace {

// As the PDF renderer plans: fixed pages when the paper has a height, else one roll per copy.
Result<std::vector<Page>> Plan(const Document& doc, const PictureSource& pictures = {},
                               const DocumentLimits& limits = kDocumentLimits) {
  const NormalizedDocument normal = Normalize(doc);
  const PaperFeed feed =
      normal.Paper().paper_height_mm > 0 ? PaperFeed::Pages : PaperFeed::Continuous;
  return PlanDocument(203, 203, 0, 0, feed, DefaultMeasurer(), pictures, normal, limits);
}

// A barcode of `chars` characters draws 3 x chars + 10 bars; each one-line text one command.
Document Commands(std::int64_t text_lines) {
  IROp barcode;
  barcode.op = "barcode";
  barcode.value = std::string(66'660, 'A');  // 199,990 bars
  std::vector<IROp> ops{barcode};
  for (std::int64_t i = 0; i < text_lines; ++i) ops.push_back(TextOp("x"));
  return Roll(80, std::move(ops));
}

// A 4x6 label copy of 41 lines takes two pages; every empty copy one more.
Document Pages(std::size_t empty_copies) {
  Document doc;
  doc.paper_size = "4x6in";
  doc.copies.push_back(IRCopy{.copy_index = 1, .ops = std::vector<IROp>(41, TextOp("Line"))});
  doc.copies.resize(1 + empty_copies);
  return doc;
}

// 1024 narrow letters fit one line of 1000 mm paper, so wrapping stays cheap.
Document TextBytes(std::size_t lines, std::size_t extra_bytes) {
  std::vector<IROp> ops(lines, TextOp(std::string(1024, 'i')));
  if (extra_bytes > 0) ops.push_back(TextOp(std::string(extra_bytes, 'i')));
  return Roll(1000, std::move(ops));
}

// Pictures whose size follows the URL: "big" has 4 megapixels, anything else one pixel. The
// planner reads only their sizes.
PictureSource SizedPictures() {
  auto big = std::make_shared<GreyBitmap>(2048, 2048);
  auto dot = std::make_shared<GreyBitmap>(1, 1);
  return [big, dot](std::string_view url) -> Result<std::shared_ptr<const GreyBitmap>> {
    return std::shared_ptr<const GreyBitmap>(url == "big" ? big : dot);
  };
}

TEST(DocumentBudget, JustUnderEachLimitPlansAndJustOverFails) {
  // An n-letter word on 80 mm paper (607 dots, 6.72 dots a space at the default font): n steps
  // to measure it whole, then n candidates of up to 91 code points; 92,000 for 1000 letters.
  const auto word = [](std::size_t n) { return Roll(80, {TextOp(std::string(n, 'i'))}); };
  struct Case {
    const char* name;
    Document under, over;
    DocumentLimits limits;
    std::string error;
  } cases[] = {
      {"commands", Commands(10), Commands(11), kDocumentLimits,
       "document too large: more than 200000 drawing commands"},
      {"pages", Pages(998), Pages(999), kDocumentLimits,
       "document too large: more than 1000 pages"},
      {"pictures, a repeated one counted once",
       Roll(80, {ImageOp("big"), ImageOp("big"), ImageOp("big")}),
       Roll(80, {ImageOp("big"), ImageOp("dot")}), kDocumentLimits,
       "document too large: pictures of more than 4194304 pixels"},
      {"text bytes", TextBytes(8192, 0), TextBytes(8191, 1025), kDocumentLimits,
       "document too large: more than 8388608 bytes of text"},
      {"wrapping", word(1000), word(1001), DocumentLimits{.wrap_steps = 92'000},
       "document too large: more than 92000 steps of text wrapping"},
  };
  const PictureSource pictures = SizedPictures();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto under = Plan(c.under, pictures, c.limits);
    ASSERT_TRUE(under) << under.error().message;
    const auto over = Plan(c.over, pictures, c.limits);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().message, c.error);
  }
  // The cases sit exactly on the limits.
  const auto planned = Plan(Commands(10));
  ASSERT_TRUE(planned);
  EXPECT_EQ(planned->front().commands.size(), 200'000u);
  const auto paged = Plan(Pages(998));
  ASSERT_TRUE(paged);
  EXPECT_EQ(paged->size(), 1000u);
}

TEST(DocumentBudget, PaperWidthIsCappedAtOneMetre) {
  Document wide;
  wide.paper_width_mm = 150'000;  // 150 m: a line would hold some 200,000 characters
  EXPECT_EQ(Normalize(wide).Paper().paper_width_mm, kMaxPaperWidthMM);
  EXPECT_EQ(Normalize(wide).Paper().paper_size, "a4");
  wide.paper_width_mm = kMaxPaperWidthMM;
  EXPECT_EQ(Normalize(wide).Paper().paper_width_mm, kMaxPaperWidthMM);
}

}  // namespace
}  // namespace tarnwick::layout
