/*
 * Checks which source JobToDocument takes and which settings it fills in, by comparing its result
 * with a document normalised or built directly. The helpers make a job with every paper setting
 * present and a document whose settings are gaps unless given.
 */
#include "poller/job_document.h"

#include <gtest/gtest.h>

namespace tarnwick::poller {
namespace {

AgentJob JobWith(std::optional<document::Document> ir) {
  AgentJob job;
  job.paper_size = "4x6in";
  job.paper_width_mm = 102;
  job.paper_height_mm = 150;
  job.margin_mm = 4;
  job.locale = "zh";
  job.preview_lines = {"fallback line"};
  job.print_ir = std::move(ir);
  return job;
}

document::IROp TextOp(std::string text) {
  document::IROp op;
  op.op = "text";
  op.text = std::move(text);
  return op;
}

// A one-copy document with the given paper settings.
document::Document WithOneCopy(std::string paper_size = "", std::int64_t width = 0,
                               std::int64_t height = 0, std::int64_t margin = 0,
                               std::string locale = "") {
  document::Document doc;
  doc.paper_size = std::move(paper_size);
  doc.paper_width_mm = width;
  doc.paper_height_mm = height;
  doc.margin_mm = margin;
  doc.locale = std::move(locale);
  doc.copies = {{1, {TextOp("hi")}}};
  return doc;
}

TEST(JobToDocument, FillsOnlyTheGapsOfTheJobsDocument) {
  struct Case {
    const char* name;
    document::Document ir;
    // Replaces the margin of 4 that JobWith sets, so that a row can have a job without one.
    std::int64_t job_margin;
    document::Document want_before_normalize;
  } cases[] = {
      {"all gaps", WithOneCopy(), 4, WithOneCopy("4x6in", 102, 150, 4, "zh")},
      {"own values kept", WithOneCopy("80mm", 80, 90, 6, "en"), 4,
       WithOneCopy("80mm", 80, 90, 6, "en")},
      {"negative values count as gaps", WithOneCopy("", -1, -1, -3), 4,
       WithOneCopy("4x6in", 102, 150, 4, "zh")},
      // A job margin of 0 fills nothing; Normalize then picks the class default.
      {"zero margins", WithOneCopy("80mm"), 0, WithOneCopy("80mm", 102, 150, 0, "zh")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AgentJob job = JobWith(c.ir);
    job.margin_mm = c.job_margin;
    // Both sides pass through Normalize, so a difference can only come from the filling. Gaps are
    // filled one by one: the "zero margins" row keeps its own 80mm but takes the job's 102 and
    // 150.
    EXPECT_EQ(JobToDocument(job), document::Normalize(c.want_before_normalize));
  }
}

TEST(JobToDocument, NoDocumentOrNoCopiesUsesThePreviewLines) {
  const document::NormalizedDocument fallback =
      document::BuildFallbackDocument({"fallback line"}, "4x6in", 102, "zh");
  EXPECT_EQ(JobToDocument(JobWith(std::nullopt)), fallback);
  document::Document no_copies;
  no_copies.paper_size = "a4";
  // The a4 of a document without copies is dropped with it; the job's 4x6in counts.
  EXPECT_EQ(JobToDocument(JobWith(no_copies)), fallback);
}

TEST(MaxCopiesCount, AtLeastOne) {
  EXPECT_EQ(MaxCopiesCount(document::Normalize({})), 1);
  document::Document doc;
  // Three copies without operations: empty copies count as well.
  doc.copies.resize(3);
  EXPECT_EQ(MaxCopiesCount(document::Normalize(doc)), 3);
}

}  // namespace
}  // namespace tarnwick::poller
