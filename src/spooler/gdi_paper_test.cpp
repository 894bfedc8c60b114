/*
 * Checks the paper sizes of documents that went through the PDF planner, once on fixed paper with
 * two copies and once on rolls of different length.
 */
#include "spooler/gdi_paper.h"

#include <gtest/gtest.h>

#include "document/document_testing.h"

namespace tarnwick::spooler {
namespace {

pdf::PlannedDocument Planned(const document::NormalizedDocument& doc) {
  auto planned = pdf::PlanPDFPages(doc, {});
  EXPECT_TRUE(planned.has_value());
  return std::move(*planned);
}

TEST(GDIPaper, FixedPaperIsTheDocumentsOnEveryPage) {
  document::Document doc = document::testing::Roll(102, {document::testing::TextOp("Label")});
  doc.paper_size = "4x6in";
  doc.paper_height_mm = 152;
  doc.copies.push_back(doc.copies[0]);  // a second copy: pages of its own, not a printer copy
  const document::NormalizedDocument normalized = document::Normalize(doc);
  const pdf::PlannedDocument planned = Planned(normalized);
  ASSERT_EQ(planned.pages.size(), 2u);
  // 102 mm and 152 mm become 1020 and 1520 tenths, and the second copy appears as a second entry
  // rather than a higher copy count.
  EXPECT_EQ(PagePaperSizes(planned, normalized.Paper()),
            (std::vector<PaperSize>{{1020, 1520}, {1020, 1520}}));
  EXPECT_EQ(kDriverJobCopies, 1);
}

TEST(GDIPaper, RollPaperPagesAreAsTallAsThePDFs) {
  const document::NormalizedDocument short_doc =
      document::Normalize(document::testing::Roll(80, {document::testing::TextOp("Hi")}));
  const document::NormalizedDocument long_doc =
      document::Normalize(document::testing::TypicalOrder());
  for (const auto* doc : {&short_doc, &long_doc}) {
    const pdf::PlannedDocument planned = Planned(*doc);
    const std::vector<PaperSize> sizes = PagePaperSizes(planned, doc->Paper());
    ASSERT_EQ(sizes.size(), planned.pages.size());
    const std::int64_t dots =
        pdf::ContinuousPageHeightPx(planned.pages[0], planned.geometry.margin_mm);
    EXPECT_EQ(sizes[0].width_tenth_mm, 800);
    // An inch is 254 tenths of a millimetre and 203 dots; adding 101, half the divisor, rounds to
    // the nearest.
    EXPECT_EQ(sizes[0].length_tenth_mm, (dots * 254 + 101) / 203);
  }
  // The longer order must ask for longer paper, so one fixed length for both rolls would fail
  // here.
  EXPECT_LT(PagePaperSizes(Planned(short_doc), short_doc.Paper())[0].length_tenth_mm,
            PagePaperSizes(Planned(long_doc), long_doc.Paper())[0].length_tenth_mm);
}

}  // namespace
}  // namespace tarnwick::spooler
