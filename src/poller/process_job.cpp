// Printing one store job, and the local test print.
#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <optional>

#include "base/stop.h"
#include "base/text.h"
#include "document/document.h"
#include "escpos/escpos.h"
#include "log/log.h"
#include "poller/job_document.h"
#include "poller/poller.h"
#include "spooler/receipt_faces.h"

namespace tarnwick::poller {
namespace {

constexpr std::string_view kDriverTestJobName = "Tarnwick Local Driver Test";
constexpr std::string_view kRawTestJobName = "Tarnwick Local Test";
constexpr std::string_view kTestOrder = "TEST";

// Keeps what went to the output for the previews; returns its id, 0 when nothing is kept (a
// document output that keeps no PDF, a payload beyond the log's bound).
std::int64_t KeepPrint(PrintLog& log, std::string_view token, std::string_view order,
                       const spooler::Spooler& out, PrintKind kind, std::string payload,
                       std::int64_t paper_width_mm) {
  if (kind == PrintKind::PDF && payload.empty()) return 0;
  return log.Add(
      {.job_token = std::string(token),
       .order_number = std::string(order),
       .output = out.Name(),
       .kind = kind,
       .payload = std::move(payload),
       .paper_width_mm = static_cast<int>(std::clamp<std::int64_t>(paper_width_mm, 0, 10000))});
}

// The order and the output a job's entry speaks of.
json::Value JobParams(const config::Config& settings, std::string_view order) {
  return With(OutputParams(settings), "order", text::Shown(order));
}

// A failed print: what it was about, and why it failed.
Coded FailedOn(std::string_view code, json::Value params, std::string_view reason) {
  return {std::string(code), With(std::move(params), "reason", std::string(reason))};
}

}  // namespace

bool Poller::WasAlreadyPrinted(std::string_view job_token) const {
  return seen_.Contains(job_token);
}

void Poller::UseJournal(const std::string& path) {
  PrintJournal::Contents contents;
  auto journal = PrintJournal::Open(path, SeenJobs::kCapacity, contents);
  if (!journal) {
    log::Printf(
        "WARNING: printed-jobs journal unreadable, printed jobs are remembered only until the "
        "agent stops: {}",
        journal.error().message);
    std::unique_lock lock(mu_);
    journal_warning_ = journal.error().message;
    return;
  }
  journal_ = std::move(*journal);
  seen_.Restore(contents.keys);
  if (!contents.keys.empty() || contents.skipped > 0) {
    log::Printf(
        "[POLLER] printed-jobs journal {}: {} printed job(s) remembered, {} torn or "
        "corrupt line(s) skipped",
        path, seen_.Keys().size(), contents.skipped);
  }
  if (journal_->CompactionDue()) {
    if (auto compacted = journal_->Compact(seen_.Keys()); !compacted) {
      log::Printf("[POLLER] printed-jobs journal not compacted: {}", compacted.error().message);
    }
  }
}

// Written to the journal before the acknowledgement goes out. A journal that fails is logged and
// no more: the memory still holds the job, and the acknowledgement must not wait for a disk.
void Poller::MarkPrintedLocally(std::string_view job_token) {
  if (job_token.empty() || seen_.Contains(job_token)) return;
  RememberPrinted(job_token, journal_ ? JournalLine(SeenJobs::KeyOf(job_token)) : "");
}

// The journal write comes first: a crash between the printer taking the job and this write is
// the one moment that can still lead to a second print, so nothing else goes before it.
void Poller::RememberPrinted(std::string_view job_token, std::string_view journal_line) {
  const StepScope step(watch_, PassStep::Journal);
  Result<void> appended;
  if (journal_ && !journal_line.empty()) appended = journal_->AppendLine(journal_line);
  if (!seen_.Mark(job_token) || !journal_) return;
  if (!appended) {
    if (!journal_failing_) {
      log::Printf(
          "[POLLER] printed-jobs journal append failed (the job stays remembered until the "
          "agent stops): {}",
          appended.error().message);
    }
    journal_failing_ = true;
  } else {
    journal_failing_ = false;
  }
  if (journal_->CompactionDue()) {
    if (auto compacted = journal_->Compact(seen_.Keys()); !compacted) {
      log::Printf("[POLLER] printed-jobs journal not compacted: {}", compacted.error().message);
    }
  }
}

JobOutcome Poller::ConfirmPrinted(StopToken stop, const config::Config& settings,
                                  const AgentJob& job) {
  if (auto ack = SendAck(stop, settings, job.job_token, true, ""); !ack) {
    AddActivity(Level::Warn, job.job_token, job.order_number,
                "Deduped job re-ACK failed: " + ack.error().message,
                {std::string(code::kConfirmFailed), {{"order", text::Shown(job.order_number)}}});
  } else {
    AddActivity(Level::Info, job.job_token, job.order_number,
                "Deduplicated already-printed job and confirmed ACK",
                {std::string(code::kConfirmed), {{"order", text::Shown(job.order_number)}}});
  }
  return JobOutcome::Confirmed;
}

JobOutcome Poller::ProcessJob(StopToken stop,
                              const Result<std::unique_ptr<spooler::Spooler>>& output,
                              const config::Config& settings, const AgentJob& job) {
  const std::string& token = job.job_token;
  const std::string& order = job.order_number;

  // Checked before anything else, so a lost acknowledgement is confirmed even while the output
  // cannot be built.
  if (WasAlreadyPrinted(token)) return ConfirmPrinted(stop, settings, job);

  // The job stays with the store until an output can be built; the batch reports it.
  if (!output || !*output) return JobOutcome::Held;
  spooler::Spooler& out = **output;
  const std::string job_name = "Tarnwick Order #" + text::Shown(order);
  const std::string journal_line =
      journal_ && !token.empty() ? JournalLine(SeenJobs::KeyOf(token)) : "";

  // Raw outputs print the first form the job has: its bytes, its preview lines, its layout.
  std::optional<std::string> payload = escpos::DecodePayload(job.esc_pos_base64);
  const bool has_lines = escpos::LinesPrintSomething(job.preview_lines);
  if (!payload && !has_lines && !HasPrintLayout(job)) {
    (void)SendAck(stop, settings, token, false, kNothingToPrint);
    AddActivity(Level::Error, token, order, "Not printed: " + std::string(kNothingToPrint),
                {std::string(code::kNothingToPrint), {{"order", text::Shown(order)}}});
    return JobOutcome::Failed;
  }
  // Each form is made only if the output asks for it: a raw output with bytes never copies the
  // document.
  std::function<std::string()> bytes;
  if (payload) {
    bytes = [&payload] { return std::move(*payload); };
  } else if (has_lines) {
    bytes = [&job] {
      return escpos::BuildTicket(job.preview_lines, job.codepage, spooler::SystemCellGlyphs(),
                                 escpos::DotsForPaperWidth(job.paper_width_mm));
    };
  }
  const auto document = [&job] { return JobToDocument(job); };
  const spooler::PrintJob print{.name = job_name, .bytes = bytes, .document = document};
  spooler::PrintOutcome printed = [&] {
    const StepScope step(watch_, PassStep::Print);
    return out.Print(print);
  }();
  const bool laid_out = printed.form == spooler::PrintForm::Document;
  if (!printed.status) {
    const std::string& why = printed.status.error().message;
    (void)SendAck(stop, settings, token, false, why);
    AddActivity(Level::Error, token, order,
                (laid_out ? "Driver GDI print failed: " : "Hardware write failed: ") + why,
                FailedOn(code::kPrintFailed, JobParams(settings, order),
                         PrintFailureReason(settings, printed.status.error())));
    return JobOutcome::Failed;
  }
  RememberPrinted(token, journal_line);
  std::string detail;
  if (laid_out) {
    const std::string paper = printed.document ? printed.document->Paper().paper_size : "";
    const std::int64_t copies = printed.document ? MaxCopiesCount(*printed.document) : 1;
    detail = fmt::format("GDI {}, {} copy(s)", text::Shown(paper), copies);
  } else {
    detail = fmt::format("{}, {} bytes", text::Shown(text::ToUpperASCII(job.codepage)),
                         printed.sent.size());
  }
  // A picture ticket is as wide as its document's paper, which may differ from the job's.
  const std::int64_t paper_width_mm =
      printed.document ? printed.document->Paper().paper_width_mm : job.paper_width_mm;
  const std::int64_t print_id =
      KeepPrint(prints_, token, order, out, laid_out ? PrintKind::PDF : PrintKind::EscPos,
                std::move(printed.sent), paper_width_mm);

  // Remembered and counted before the acknowledgement, so a lost one never causes a reprint.
  {
    std::unique_lock lock(mu_);
    ++total_printed_;
  }

  if (auto ack = SendAck(stop, settings, token, true, ""); !ack) {
    AddActivity(Level::Warn, token, order,
                "Printed locally, but ACK failed (protected by dedupe): " + ack.error().message,
                {std::string(code::kPrintedUnconfirmed), JobParams(settings, order)}, print_id);
    return JobOutcome::Printed;
  }
  AddActivity(Level::Info, token, order,
              fmt::format("Printed Order #{} ({}, {}) -> {}", text::Shown(order),
                          text::Shown(text::ToUpperASCII(job.locale)), detail, out.Name()),
              {std::string(code::kPrinted), JobParams(settings, order)}, print_id);
  return JobOutcome::Printed;
}

Result<void> Poller::PrintLocalTestPage(Coded* failure) {
  const config::Config settings = store_();
  const auto fail = [&](std::string_view message, Coded what) {
    if (failure) *failure = what;
    AddActivity(Level::Error, "", "", message, std::move(what));
  };
  auto output = spooler_factory_(settings);
  const bool built_none = output && !*output;
  if (built_none) output = Fail(std::string(kNoOutputBuilt));
  if (!output) {
    fail("Test print failed: " + output.error().message,
         FailedOn(code::kTestFailed, OutputParams(settings),
                  built_none ? code::kFailed : OutputMissingReason(settings)));
    return std::unexpected(output.error());
  }
  spooler::Spooler& out = **output;
  if (auto stopped = PrinterStopCause({}, out)) {
    fail("Test print failed: " + stopped->message,
         {std::string(code::kTestFailed),
          With(With(OutputParams(settings), "reason", stopped->reason.code), "printer_state",
               stopped->reason.params.value("printer_state", ""))});
    return Fail(stopped->message);
  }

  const auto ticket = [&] { return escpos::BuildLocalTestTicket(out.Name(), settings.device_uid); };
  const auto document = [&] {
    return document::BuildLocalTestDocument(settings.windows_printer_name, settings.device_uid);
  };
  const spooler::PrintJob print{.name = kRawTestJobName,
                                .bytes = ticket,
                                .document = document,
                                .document_name = kDriverTestJobName};
  spooler::PrintOutcome printed = out.Print(print);
  const bool laid_out = printed.form == spooler::PrintForm::Document;
  if (!printed.status) {
    fail((laid_out ? "GDI test print error: " : "Test print write error: ") +
             printed.status.error().message,
         FailedOn(code::kTestFailed, OutputParams(settings),
                  PrintFailureReason(settings, printed.status.error())));
    return printed.status;
  }
  const std::int64_t print_id =
      KeepPrint(prints_, "", kTestOrder, out, laid_out ? PrintKind::PDF : PrintKind::EscPos,
                std::move(printed.sent), 0);
  AddActivity(Level::Info, "", kTestOrder,
              (laid_out ? "Printed graphical GDI test page to "
                        : "Printed local hardware test ticket to ") +
                  out.Name(),
              {std::string(code::kTestPrinted), OutputParams(settings)}, print_id);
  return {};
}

}  // namespace tarnwick::poller
