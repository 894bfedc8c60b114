// The two outputs that print through a CUPS queue with `lp`: raw bytes unchanged (an ESC/POS
// printer on USB), and driver mode, which lays the job out as a PDF and lets the queue's driver
// print it. The payload goes to lp on its standard input; no file is written.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "pictures/logo.h"
#include "process/process.h"
#include "spooler/spooler.h"

namespace tarnwick::spooler {

inline constexpr std::chrono::seconds kLPTimeout{20};
// One budget for all logos of a document, counted from the start of its rendering.
inline constexpr std::chrono::seconds kLogoBudget{5};

// Runs `lp -d QUEUE -t TITLE [options]` with the payload on standard input. Errors:
// "CUPS lp(%q) failed: %w (%s)" with lp's trimmed output, or "CUPS lp(%q) failed: %w" without.
Result<void> RunCupsPrint(process::Runner& runner, std::string_view queue, std::string_view title,
                          const std::vector<std::string>& options, std::string_view payload);

// Raw bytes to a queue.
class QueueRawSpooler final : public Spooler {
 public:
  QueueRawSpooler(std::string printer_name, process::Runner& runner);

  // "CUPS RAW (<queue>)".
  std::string Name() const override;
  // Prints the job's bytes with WriteRaw.
  PrintOutcome Print(const PrintJob& job) override;
  // Submits with "-o raw" so no filter touches the bytes; an empty payload submits nothing. A
  // blank job name becomes "Tarnwick Receipt".
  Result<void> WriteRaw(std::string_view job_name, std::string_view payload);

 private:
  std::string printer_name_;
  process::Runner& runner_;
};

// How driver mode obtains a logo; FetchLogoBitmap outside tests.
using LogoFetch = std::function<Result<std::shared_ptr<const images::BGRBitmap>>(
    const pictures::LogoContext& ctx, std::string_view url)>;

// Driver mode: lays documents out as a PDF for the queue's driver.
class QueueDocumentSpooler final : public Spooler {
 public:
  QueueDocumentSpooler(std::string printer_name, process::Runner& runner,
                       LogoFetch fetch = pictures::FetchLogoBitmap);

  // "macOS CUPS Driver (<queue>)" or "Linux CUPS Driver (<queue>)".
  std::string Name() const override;
  // Prints the job's document with WriteDocument, or without one its bytes with WriteRaw. The
  // outcome carries the document and the PDF that lp accepted.
  PrintOutcome Print(const PrintJob& job) override;
  // Renders the PDF and submits it; returns the PDF as it went to lp. On 4x6in paper lp is asked
  // for the 4x6 media and fit-to-page; a queue that refuses is tried once more without those
  // options. A blank job name becomes "Tarnwick Document".
  Result<std::string> WriteDocument(std::string_view job_name,
                                    const document::NormalizedDocument& doc);
  // Prints the payload's text lines as a 4x6in fallback document; an empty payload submits
  // nothing.
  Result<void> WriteRaw(std::string_view job_name, std::string_view payload);

 private:
  std::string printer_name_;
  process::Runner& runner_;
  LogoFetch fetch_;
};

std::unique_ptr<QueueRawSpooler> NewQueueRawSpooler(
    std::string printer_name, process::Runner& runner = process::SystemRunner());
std::unique_ptr<QueueDocumentSpooler> NewQueueDocumentSpooler(
    std::string printer_name, process::Runner& runner = process::SystemRunner());

}  // namespace tarnwick::spooler
