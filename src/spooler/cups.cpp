/*
 * Submits print jobs to a CUPS queue by running `lp` with the payload on its standard input. The
 * raw spooler hands the job's bytes over as they are. The document spooler takes the job's
 * document, or builds one from the lines of its bytes, renders it to PDF and submits that. Both
 * submit through RunCupsPrint, which turns a failed run into a single error message. The payload
 * or PDF is kept until lp has answered, because the print outcome carries it back to the caller.
 */
#include "spooler/cups.h"

#include <utility>

#include "base/text.h"
#include "pdf/pdf.h"
#include "platform/platform.h"

namespace tarnwick::spooler {
namespace {

constexpr std::string_view kRawTitle = "Tarnwick Receipt";
constexpr std::string_view kDocumentTitle = "Tarnwick Document";
// The paper class whose media lp is asked for by name, and the fallback document's paper.
constexpr std::string_view kLabelPaper = "4x6in";
// Four inches are 4 * 25.4 = 101.6 mm, rounded up to whole millimetres.
constexpr std::int64_t kLabelWidthMM = 102;

// A title that is not blank is returned untrimmed. The result is a view of one of the two
// arguments, so it lives only as long as they do.
std::string_view TitleOr(std::string_view job_name, std::string_view fallback) {
  return text::IsBlank(job_name) ? fallback : job_name;
}

// Splits at each line feed and keeps empty lines: "a\nb\n" gives "a", "b" and "", and an empty
// payload gives one empty line. A carriage return before the line feed stays in the line.
std::vector<std::string> SplitLines(std::string_view payload) {
  std::vector<std::string> lines;
  while (true) {
    const std::size_t lf = payload.find('\n');
    // On the last line lf is npos, and substr then takes all that remains.
    lines.emplace_back(payload.substr(0, lf));
    if (lf == std::string_view::npos) return lines;
    payload.remove_prefix(lf + 1);
  }
}

document::NormalizedDocument FallbackOf(std::string_view payload) {
  return document::BuildFallbackDocument(SplitLines(payload), kLabelPaper, kLabelWidthMM, "en");
}

}  // namespace

Result<void> RunCupsPrint(process::Runner& runner, std::string_view queue, std::string_view title,
                          const std::vector<std::string>& options, std::string_view payload) {
  process::Command cmd{.program = "lp",
                       .args = {"-d", std::string(queue), "-t", std::string(title)},
                       .input = std::string(payload),
                       .timeout = kLPTimeout};
  // The options follow the queue and title, so the argument order is fixed: -d, -t, then the
  // caller's options.
  cmd.args.insert(cmd.args.end(), options.begin(), options.end());
  const process::Outcome outcome = runner.Run(cmd);
  if (outcome.status) return {};  // lp's job id is of no use to us

  std::string message =
      "CUPS lp(" + text::Quote(queue) + ") failed: " + outcome.status.error().message;
  const std::string_view said = text::TrimSpace(outcome.output);
  if (!said.empty()) message += " (" + std::string(said) + ")";
  // The error kind of the process run is passed on, so callers can still tell failures apart after
  // the message has been rewritten.
  return Fail(outcome.status.error().kind, std::move(message));
}

// The runner is held by reference and must outlive the spooler.
QueueRawSpooler::QueueRawSpooler(std::string printer_name, process::Runner& runner)
    : printer_name_(std::move(printer_name)), runner_(runner) {}

std::string QueueRawSpooler::Name() const { return "CUPS RAW (" + printer_name_ + ")"; }

PrintOutcome QueueRawSpooler::Print(const PrintJob& job) {
  std::string payload = job.Bytes();
  Result<void> written = WriteRaw(job.name, payload);
  // The payload is moved only now, since WriteRaw read it through a view.
  return BytesOutcome(std::move(written), std::move(payload));
}

Result<void> QueueRawSpooler::WriteRaw(std::string_view job_name, std::string_view payload) {
  if (payload.empty()) return {};
  return RunCupsPrint(runner_, printer_name_, TitleOr(job_name, kRawTitle), {"-o", "raw"}, payload);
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
  PrintOutcome out{.form = PrintForm::Document, .status = {}, .sent = {}, .document = {}};
  if (job.document) {
    out.document = job.document();
  } else {
    const std::string payload = job.Bytes();
    // Returning here leaves the status a success and the document unset.
    if (payload.empty()) return out;  // as WriteRaw: nothing to submit
    out.document = FallbackOf(payload);
  }
  Result<std::string> pdf =
      WriteDocument(job.document ? job.DocumentName() : job.name, *out.document);
  if (pdf) {
    out.sent = std::move(*pdf);
  } else {
    out.status = std::unexpected(std::move(pdf.error()));
  }
  return out;
}

Result<std::string> QueueDocumentSpooler::WriteDocument(std::string_view job_name,
                                                        const document::NormalizedDocument& doc) {
  // The deadline is set once, before rendering, so the document's logos share one budget instead
  // of getting one each.
  const pictures::LogoContext logos{.stop = {},
                                    .deadline = std::chrono::steady_clock::now() + kLogoBudget};
  // The callback captures by reference, so it must not be used after this call returns.
  const layout::PictureSource pictures =
      [&](std::string_view url) -> Result<std::shared_ptr<const images::BGRBitmap>> {
    // An empty fetcher becomes an ordinary error here, because calling an empty std::function
    // would throw.
    if (!fetch_) return Fail("no logo fetcher");
    return fetch_(logos, url);
  };
  Result<std::string> pdf = pdf::RenderPDF(doc, pictures);
  if (!pdf) return Wrap("PDF render failed: ", pdf.error());

  std::vector<std::string> options;
  if (doc.Paper().paper_size == kLabelPaper) {
    options = {"-o", "media=Custom.4x6in", "-o", "fit-to-page"};
  }
  const std::string_view title = TitleOr(job_name, kDocumentTitle);
  // Any failure with label options leads to the second attempt, whose result replaces the first.
  // If both fail, the caller sees only the error of the plain job.
  Result<void> printed = RunCupsPrint(runner_, printer_name_, title, options, *pdf);
  // Queues without a 4x6 media size refuse the options; the plain job usually still prints.
  if (!printed && !options.empty()) printed = RunCupsPrint(runner_, printer_name_, title, {}, *pdf);
  if (!printed) return std::unexpected(std::move(printed.error()));
  return pdf;
}

Result<void> QueueDocumentSpooler::WriteRaw(std::string_view job_name, std::string_view payload) {
  if (payload.empty()) return {};
  // The returned PDF is dropped, as this path reports only success or the error.
  if (auto written = WriteDocument(job_name, FallbackOf(payload)); !written) {
    return std::unexpected(std::move(written.error()));
  }
  return {};
}

std::unique_ptr<QueueRawSpooler> NewQueueRawSpooler(std::string printer_name,
                                                    process::Runner& runner) {
  return std::make_unique<QueueRawSpooler>(std::move(printer_name), runner);
}

std::unique_ptr<QueueDocumentSpooler> NewQueueDocumentSpooler(std::string printer_name,
                                                              process::Runner& runner) {
  return std::make_unique<QueueDocumentSpooler>(std::move(printer_name), runner);
}

}  // namespace tarnwick::spooler
