/*
 * Decides what a driver output prints and turns the result into an outcome. PrintDriverDocument
 * takes the job's document or builds one from its bytes, then hands it to the caller's `write`,
 * which does the actual printing.
 */
#include "spooler/driver_document.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace tarnwick::spooler {
namespace {

constexpr std::int64_t kFallbackWidthMM = 102;

// A trailing line feed adds an empty last line: "a\n" gives "a" and "".
std::vector<std::string> SplitLines(std::string_view payload) {
  std::vector<std::string> lines;
  while (true) {
    const std::size_t lf = payload.find('\n');
    lines.emplace_back(payload.substr(0, lf));
    if (lf == std::string_view::npos) return lines;
    payload.remove_prefix(lf + 1);
  }
}

}  // namespace

document::NormalizedDocument FallbackDocument(std::string_view payload) {
  return document::BuildFallbackDocument(SplitLines(payload),
                                         document::Keyword(document::PaperClass::Label4x6),
                                         kFallbackWidthMM, "en");
}

PrintOutcome PrintDriverDocument(
    const PrintJob& job,
    const std::function<Result<std::string>(std::string_view job_name,
                                            const document::NormalizedDocument& doc)>& write) {
  PrintOutcome out{.form = PrintForm::Document, .status = {}, .sent = {}, .document = {}};
  if (job.document) {
    out.document = job.document();
  } else {
    const std::string payload = job.Bytes();
    // The status is still a success here and the document stays unset; `write` is not called.
    if (payload.empty()) return out;
    out.document = FallbackDocument(payload);
  }
  Result<std::string> pdf = write(job.document ? job.DocumentName() : job.name, *out.document);
  if (pdf) {
    out.sent = std::move(*pdf);
  } else {
    // The document stays in the outcome even when printing failed, while `sent` remains empty.
    out.status = std::unexpected(std::move(pdf.error()));
  }
  return out;
}

}  // namespace tarnwick::spooler
