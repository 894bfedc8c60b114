#include "poller/job_document.h"

#include <gtest/gtest.h>

namespace tarnwick::poller {
namespace {

AgentJob jobWith(std::optional<gdi::Document> ir) {
  AgentJob job;
  job.PaperSize = "4x6in";
  job.PaperWidthMM = 102;
  job.PaperHeightMM = 150;
  job.MarginMM = 4;
  job.Locale = "zh";
  job.PreviewLines = {"fallback line"};
  job.PrintIR = std::move(ir);
  return job;
}

gdi::IROp textOp(std::string text) {
  gdi::IROp op;
  op.Op = "text";
  op.Text = std::move(text);
  return op;
}

// A one-copy document with the given paper settings.
gdi::Document withOneCopy(std::string paper_size = "", std::int64_t width = 0,
                          std::int64_t height = 0, std::int64_t margin = 0,
                          std::string locale = "") {
  gdi::Document doc;
  doc.PaperSize = std::move(paper_size);
  doc.PaperWidthMM = width;
  doc.PaperHeightMM = height;
  doc.MarginMM = margin;
  doc.Locale = std::move(locale);
  doc.Copies = {{1, {textOp("hi")}}};
  return doc;
}

TEST(JobToGDIDocument, FillsOnlyTheGapsOfTheJobsDocument) {
  struct Case {
    const char* name;
    gdi::Document ir;
    std::int64_t job_margin;
    gdi::Document want_before_normalize;
  } cases[] = {
      {"all gaps", withOneCopy(), 4, withOneCopy("4x6in", 102, 150, 4, "zh")},
      {"own values kept", withOneCopy("80mm", 80, 90, 6, "en"), 4,
       withOneCopy("80mm", 80, 90, 6, "en")},
      {"negative values count as gaps", withOneCopy("", -1, -1, -3), 4,
       withOneCopy("4x6in", 102, 150, 4, "zh")},
      // A job margin of 0 fills nothing; Normalize then picks the class default.
      {"zero margins", withOneCopy("80mm"), 0, withOneCopy("80mm", 102, 150, 0, "zh")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AgentJob job = jobWith(c.ir);
    job.MarginMM = c.job_margin;
    EXPECT_EQ(jobToGDIDocument(job), gdi::Normalize(c.want_before_normalize));
  }
}

TEST(JobToGDIDocument, NoDocumentOrNoCopiesUsesThePreviewLines) {
  const gdi::Document fallback = gdi::BuildFallbackDocument({"fallback line"}, "4x6in", 102, "zh");
  EXPECT_EQ(jobToGDIDocument(jobWith(std::nullopt)), fallback);
  gdi::Document no_copies;
  no_copies.PaperSize = "a4";
  EXPECT_EQ(jobToGDIDocument(jobWith(no_copies)), fallback);
}

TEST(MaxCopiesCount, AtLeastOne) {
  EXPECT_EQ(maxCopiesCount({}), 1);
  gdi::Document doc;
  doc.Copies.resize(3);
  EXPECT_EQ(maxCopiesCount(doc), 3);
}

}  // namespace
}  // namespace tarnwick::poller
