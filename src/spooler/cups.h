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
#include "spooler/logo_source.h"
#include "spooler/receipt.h"
#include "spooler/spooler.h"

namespace tarnwick::spooler {

inline constexpr std::chrono::seconds kLPTimeout{20};

// Runs `lp -d QUEUE -t TITLE [options]` with the payload on standard input. Errors:
// "CUPS lp(%q) failed: %w (%s)" with lp's trimmed output, or "CUPS lp(%q) failed: %w" without.
Result<void> RunCupsPrint(process::Runner& runner, std::string_view queue, std::string_view title,
                          const std::vector<std::string>& options, std::string_view payload);

// Raw bytes to a queue.
class QueueRawSpooler final : public Spooler {
 public:
  // `receipt`: how documents are drawn (tests give their own faces and logos).
  QueueRawSpooler(std::string printer_name, process::Runner& runner, ReceiptLayout receipt = {});

  // "CUPS RAW (<queue>)".
  std::string Name() const override;
  PrinterTarget Target() const override { return QueueTarget(printer_name_); }
  // Prints the job's bytes, or without them its document as a picture ticket, with "-o raw" so
  // no filter touches the bytes; an empty payload submits nothing. A blank job name becomes
  // "Tarnwick Receipt".
  PrintOutcome Print(const PrintJob& job) override;

 private:
  std::string printer_name_;
  process::Runner& runner_;
  ReceiptLayout receipt_;
};

// Driver mode: lays documents out as a PDF for the queue's driver.
class QueueDocumentSpooler final : public Spooler {
 public:
  QueueDocumentSpooler(std::string printer_name, process::Runner& runner,
                       LogoFetch fetch = pictures::FetchLogoBitmap);

  // "macOS CUPS Driver (<queue>)" or "Linux CUPS Driver (<queue>)".
  std::string Name() const override;
  PrinterTarget Target() const override { return QueueTarget(printer_name_); }
  // Renders the job's document, or without one the text lines of its bytes as a 4x6in fallback
  // document (empty bytes submit nothing), to PDF and submits it. On 4x6in paper lp is asked for
  // the 4x6 media and fit-to-page; a queue that refuses is tried once more without those
  // options. A blank job name becomes "Tarnwick Document". The outcome carries the document and
  // the PDF that lp accepted.
  PrintOutcome Print(const PrintJob& job) override;

 private:
  Result<std::string> WriteDocument(std::string_view job_name,
                                    const document::NormalizedDocument& doc);

  std::string printer_name_;
  process::Runner& runner_;
  LogoFetch fetch_;
};

std::unique_ptr<QueueRawSpooler> NewQueueRawSpooler(
    std::string printer_name, process::Runner& runner = process::SystemRunner());
std::unique_ptr<QueueDocumentSpooler> NewQueueDocumentSpooler(
    std::string printer_name, process::Runner& runner = process::SystemRunner());

}  // namespace tarnwick::spooler
