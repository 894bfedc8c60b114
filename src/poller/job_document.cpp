/*
 * Picks the job's own copies or its preview lines as the source, and completes the former before
 * normalising. HasPrintLayout goes through the same conversion, so it judges the document that
 * would be printed.
 */
#include "poller/job_document.h"

#include <algorithm>

namespace tarnwick::poller {

document::NormalizedDocument JobToDocument(const AgentJob& job) {
  if (!job.print_ir || job.print_ir->copies.empty()) {
    return document::BuildFallbackDocument(job.preview_lines, job.paper_size, job.paper_width_mm,
                                           job.locale);
  }
  // Works on a copy, as the job is const. Gaps must be filled before Normalize settles what is
  // left.
  document::Document doc = *job.print_ir;
  if (doc.paper_size.empty()) doc.paper_size = job.paper_size;
  if (doc.paper_width_mm <= 0) doc.paper_width_mm = job.paper_width_mm;
  if (doc.paper_height_mm <= 0) doc.paper_height_mm = job.paper_height_mm;
  // A job margin of 0 says nothing, so the document's own value stays for Normalize to settle.
  if (doc.margin_mm <= 0 && job.margin_mm > 0) doc.margin_mm = job.margin_mm;
  if (doc.locale.empty()) doc.locale = job.locale;
  return document::Normalize(std::move(doc));
}

bool HasPrintLayout(const AgentJob& job) {
  // Checked first, because a fallback document may print something too.
  return job.print_ir && !job.print_ir->copies.empty() &&
         document::PrintsSomething(JobToDocument(job));
}

std::int64_t MaxCopiesCount(const document::NormalizedDocument& doc) {
  return std::max<std::int64_t>(1, static_cast<std::int64_t>(doc.Copies().size()));
}

}  // namespace tarnwick::poller
