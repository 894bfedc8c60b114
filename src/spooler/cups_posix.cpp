/*
 * Prints to a CUPS queue by piping a payload into `lp`, either raw bytes or a PDF laid out here.
 * Each Print passes a callback to a shared helper: the helper settles what the job prints and
 * builds the outcome, and the callback does the submitting. The driver callback renders the PDF
 * first, so a render error returns before lp is started. The spoolers hold the runner by
 * reference, so it must outlive them. The NewSystem functions at the end give callers the same
 * spoolers behind the plain Spooler interface.
 */
#include "spooler/cups.h"

#include <utility>

#include "base/text.h"
#include "pdf/pdf.h"
#include "platform/platform.h"
#include "spooler/driver_document.h"
#include "spooler/job_title.h"
#include "spooler/system_queue.h"

namespace tarnwick::spooler {
namespace {

// The paper class whose media lp is asked for by name.
constexpr document::PaperClass kLabelPaper = document::PaperClass::Label4x6;

}  // namespace

// Only the title is escaped. The queue name goes to lp unchanged and is quoted just for the error
// message, and the payload may hold any bytes, NUL included.
Result<void> RunCupsPrint(process::Runner& runner, std::string_view queue, std::string_view title,
                          const std::vector<std::string>& options, std::string_view payload) {
  // The title comes from the store's order number: lpstat, the CUPS web pages and logs show it,
  // so it carries no control characters.
  process::Command cmd{.program = "lp",
                       .args = {"-d", std::string(queue), "-t", text::EscapeControls(title)},
                       .input = std::string(payload),
                       .timeout = kLPTimeout};
  cmd.args.insert(cmd.args.end(), options.begin(), options.end());
  // The status alone decides success, and what lp printed matters only when the run failed.
  const process::Outcome outcome = runner.Run(cmd);
  if (outcome.status) return {};  // lp's job id is of no use to us

  std::string message =
      "CUPS lp(" + text::Quote(queue) + ") failed: " + outcome.status.error().message;
  const std::string_view said = text::TrimSpace(outcome.output);
  if (!said.empty()) message += " (" + std::string(said) + ")";
  // Keeping the kind of the run's error lets callers tell failures apart although the text is new.
  return Fail(outcome.status.error().kind, std::move(message));
}

QueueRawSpooler::QueueRawSpooler(std::string printer_name, process::Runner& runner,
                                 ReceiptLayout receipt)
    : printer_name_(std::move(printer_name)), runner_(runner), receipt_(std::move(receipt)) {}

std::string QueueRawSpooler::Name() const { return "CUPS RAW (" + printer_name_ + ")"; }

PrintOutcome QueueRawSpooler::Print(const PrintJob& job) {
  // The callback captures the job and this spooler by reference, so it is valid only during this
  // call.
  return PrintReceipt(job, receipt_, [&](std::string_view payload) -> Result<void> {
    if (payload.empty()) return {};
    // With "-o raw" as the sole option there is no second form to fall back to, so a failure is
    // returned at once.
    return RunCupsPrint(runner_, printer_name_, JobTitle(job.name, kRawJobTitle), {"-o", "raw"},
                        payload);
  });
}

QueueDocumentSpooler::QueueDocumentSpooler(std::string printer_name, process::Runner& runner,
                                           LogoFetch fetch)
    : printer_name_(std::move(printer_name)), runner_(runner), fetch_(std::move(fetch)) {}

std::string QueueDocumentSpooler::Name() const {
  const std::string_view system =
      platform::Current() == platform::System::Darwin ? "macOS" : "Linux";
  return std::string(system) + " CUPS Driver (" + printer_name_ + ")";
}

PrintOutcome QueueDocumentSpooler::Print(const PrintJob& job) {
  // The callback may get a name other than job.name, since the helper chooses between the
  // document's name and the job's.
  return PrintDriverDocument(job, [&](std::string_view job_name, const auto& doc) {
    return WriteDocument(job_name, doc);
  });
}

Result<std::string> QueueDocumentSpooler::WriteDocument(std::string_view job_name,
                                                        const document::NormalizedDocument& doc) {
  // One context is made before rendering, so the document's logos count against the same deadline.
  const pictures::LogoContext logos = LogoBudgetFromNow();
  Result<std::string> pdf = pdf::RenderPDF(doc, LogoPictures(fetch_, logos));
  if (!pdf) return Wrap("PDF render failed: ", pdf.error());

  std::vector<std::string> options;
  if (doc.Paper().paper_class == kLabelPaper) {
    options = {"-o", "media=Custom.4x6in", "-o", "fit-to-page"};
  }
  const std::string title = JobTitle(job_name, kDocumentJobTitle);
  // The second attempt overwrites this result, so when both fail only the plain job's error is
  // returned. Both attempts send the same PDF, rendered once.
  Result<void> printed = RunCupsPrint(runner_, printer_name_, title, options, *pdf);
  // Queues without a 4x6 media size refuse the options; the plain job usually still prints.
  if (!printed && !options.empty()) printed = RunCupsPrint(runner_, printer_name_, title, {}, *pdf);
  if (!printed) return std::unexpected(std::move(printed.error()));
  // The PDF is returned only after lp took it, so callers can treat it as what was printed.
  return pdf;
}

std::unique_ptr<QueueRawSpooler> NewQueueRawSpooler(std::string printer_name,
                                                    process::Runner& runner) {
  return std::make_unique<QueueRawSpooler>(std::move(printer_name), runner);
}

std::unique_ptr<QueueDocumentSpooler> NewQueueDocumentSpooler(std::string printer_name,
                                                              process::Runner& runner) {
  return std::make_unique<QueueDocumentSpooler>(std::move(printer_name), runner);
}

// No runner is passed, so the default from the header, the system runner, starts the real lp.
std::unique_ptr<Spooler> NewSystemRawSpooler(std::string printer_name) {
  return NewQueueRawSpooler(std::move(printer_name));
}

std::unique_ptr<Spooler> NewSystemDocumentSpooler(std::string printer_name) {
  return NewQueueDocumentSpooler(std::move(printer_name));
}

}  // namespace tarnwick::spooler
