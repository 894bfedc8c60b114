/*
 * Checks the two ways a job reaches a raw output, through a preview that keeps the payload, and
 * the limits that refuse a document. BandWidths reads the raster headers back out of the bytes, so
 * the picture's width is tested on what would be sent.
 */
#include "spooler/receipt.h"

#include <gtest/gtest.h>

#include "document/document_testing.h"
#include "spooler/preview.h"
#include "spooler/receipt_faces.h"

namespace tarnwick::spooler {
namespace {

using document::testing::Roll;
using document::testing::TextOp;

// Each GS v 0 band's bytes per row, in order.
std::vector<int> BandWidths(std::string_view bytes) {
  std::vector<int> widths;
  for (std::size_t at = bytes.find("\x1dv0"); at != std::string_view::npos;
       at = bytes.find("\x1dv0", at + 1)) {
    // Offsets count from the band's first byte: 4 and 5 hold the bytes per row, 6 and 7 the rows,
    // low byte first.
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(bytes[at + i]); };
    widths.push_back(b(4) + 256 * b(5));
    // Jumps over the picture data, whose dots could look like a header. The 1 is taken off because
    // the search resumes at `at + 1`: for 72 bytes by 10 rows, 8 + 720 - 1 = 727, so it resumes at
    // 728, just past the band.
    at += 8 + static_cast<std::size_t>(b(4) + 256 * b(5)) * (b(6) + 256 * b(7)) - 1;
  }
  return widths;
}

TEST(Receipt, LayoutsPrintAsPicturesAsWideAsThePaper) {
  const ReceiptLayout receipt{.faces = &SystemReceiptFaces(), .fetch = {}};
  // Eight dots to a byte: 576 / 8 = 72 and 384 / 8 = 48. A paper width of 0 prints as wide as 80
  // mm.
  for (const auto& [width_mm, row_bytes] : {std::pair{80, 72}, {58, 48}, {0, 72}}) {
    SCOPED_TRACE(width_mm);
    PreviewSpooler preview(receipt);
    document::NormalizedDocument doc = document::Normalize(Roll(width_mm, {TextOp("Hello")}));
    const PrintOutcome out =
        preview.Print({.name = "Order 1", .bytes = {}, .document = [&] { return doc; }});
    ASSERT_TRUE(out.status.has_value());
    EXPECT_EQ(out.form, PrintForm::Bytes);
    ASSERT_EQ(preview.Printed().size(), 1u);
    EXPECT_EQ(preview.Printed()[0], out.sent);
    EXPECT_TRUE(out.sent.starts_with("\x1b@\x1dv0"));
    // One line of text is short enough for a single band.
    EXPECT_EQ(BandWidths(out.sent), std::vector<int>{row_bytes});
    ASSERT_TRUE(out.document.has_value());
  }
}

TEST(Receipt, BytesWinAndALayoutBeyondTheBudgetFails) {
  PreviewSpooler preview;
  const auto doc = [] {
    return document::Normalize(Roll(80, std::vector<document::IROp>(3, TextOp("x"))));
  };
  PrintOutcome out = preview.Print(
      {.name = "Order 1", .bytes = [] { return std::string("raw"); }, .document = doc});
  EXPECT_EQ(out.sent, "raw");

  // The planner's own budget, checked before any dot is drawn.
  layout::DocumentLimits limits;
  // Three text lines against a limit of two commands, so the planner refuses the document.
  limits.commands = 2;
  const auto ticket = LayoutTicket(doc(), SystemReceiptFaces(), {}, limits);
  ASSERT_FALSE(ticket.has_value());
  EXPECT_EQ(ticket.error().message, "document too large: more than 2 drawing commands");

  // Copies count together against the length of paper one job may take: 45 copies of a ticket
  // near 4,900 dots are over 200,000 dots, two are not.
  document::IROp gap;
  gap.op = "spacer";
  gap.lines = 5;
  document::Document tall = Roll(80, {TextOp("start")});
  tall.copies[0].ops.insert(tall.copies[0].ops.end(), 60, gap);
  // Text after the spacers puts content at the far end, so the ticket's measured length takes in
  // the gap.
  tall.copies[0].ops.push_back(TextOp("end"));
  // 45 × 4,900 is about 220,500 dots; the two copies kept below come to about 9,800.
  tall.copies.resize(45, tall.copies[0]);
  const auto long_job = LayoutTicket(document::Normalize(tall), SystemReceiptFaces(), {});
  ASSERT_FALSE(long_job.has_value());
  EXPECT_EQ(long_job.error().message, "document too large: tickets longer than 200000 dots");
  tall.copies.resize(2);
  EXPECT_TRUE(LayoutTicket(document::Normalize(tall), SystemReceiptFaces(), {}).has_value());
}

}  // namespace
}  // namespace tarnwick::spooler
