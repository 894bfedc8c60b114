#include "poller/job_document.h"

#include <algorithm>

namespace tarnwick::poller {

gdi::Document jobToGDIDocument(const AgentJob& job) {
  if (!job.PrintIR || job.PrintIR->Copies.empty()) {
    return gdi::BuildFallbackDocument(job.PreviewLines, job.PaperSize, job.PaperWidthMM,
                                      job.Locale);
  }
  gdi::Document doc = *job.PrintIR;
  if (doc.PaperSize.empty()) doc.PaperSize = job.PaperSize;
  if (doc.PaperWidthMM <= 0) doc.PaperWidthMM = job.PaperWidthMM;
  if (doc.PaperHeightMM <= 0) doc.PaperHeightMM = job.PaperHeightMM;
  // A job margin of 0 says nothing, so the document's own value stays for Normalize to settle.
  if (doc.MarginMM <= 0 && job.MarginMM > 0) doc.MarginMM = job.MarginMM;
  if (doc.Locale.empty()) doc.Locale = job.Locale;
  return gdi::Normalize(std::move(doc));
}

std::int64_t maxCopiesCount(const gdi::Document& doc) {
  return std::max<std::int64_t>(1, static_cast<std::int64_t>(doc.Copies.size()));
}

}  // namespace tarnwick::poller
