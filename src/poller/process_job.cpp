// Printing one store job, and the local test print.
#include <fmt/format.h>

#include <mutex>

#include "base/text.h"
#include "escpos/escpos.h"
#include "gdi/document.h"
#include "poller/job_document.h"
#include "poller/poller.h"

namespace tarnwick::poller {
namespace {

constexpr std::string_view kDriverTestJobName = "Tarnwick Local Driver Test";
constexpr std::string_view kRawTestJobName = "Tarnwick Local Test";
constexpr std::string_view kTestOrder = "TEST";

}  // namespace

bool Poller::wasAlreadyPrinted(std::string_view job_token) const {
  return seen_.Contains(job_token);
}

void Poller::markPrintedLocally(std::string_view job_token) { seen_.Mark(job_token); }

void Poller::processJob(std::stop_token stop,
                        const Result<std::unique_ptr<spooler::Spooler>>& output,
                        const config::Config& settings, const AgentJob& job) {
  const std::string& token = job.JobToken;
  const std::string& order = job.OrderNumber;

  // Checked before anything else, so a lost acknowledgement is confirmed even while the output
  // cannot be built.
  if (wasAlreadyPrinted(token)) {
    if (auto ack = sendAck(stop, settings, token, true, ""); !ack) {
      addActivity(Level::Warn, token, order, "Deduped job re-ACK failed: " + ack.error().message);
    } else {
      addActivity(Level::Info, token, order, "Deduplicated already-printed job and confirmed ACK");
    }
    return;
  }

  if (!output || !*output) {
    const std::string message =
        output ? std::string("no output was built") : output.error().message;
    (void)sendAck(stop, settings, token, false, message);
    addActivity(Level::Error, token, order, "Spooler unavailable: " + message);
    return;
  }
  spooler::Spooler& out = **output;
  const std::string job_name = "Tarnwick Order #" + order;

  std::string detail;
  if (spooler::DocumentSpooler* driver = spooler::AsDocumentSpooler(out)) {
    gdi::Document doc = jobToGDIDocument(job);
    detail = fmt::format("GDI {}, {} copy(s)", doc.PaperSize, maxCopiesCount(doc));
    if (auto written = driver->WriteDocument(job_name, std::move(doc)); !written) {
      (void)sendAck(stop, settings, token, false, written.error().message);
      addActivity(Level::Error, token, order,
                  "Driver GDI print failed: " + written.error().message);
      return;
    }
  } else {
    const std::string payload =
        escpos::DecodeOrBuild(job.EscPosBase64, job.PreviewLines, job.Codepage);
    if (auto written = out.WriteRaw(job_name, payload); !written) {
      (void)sendAck(stop, settings, token, false, written.error().message);
      addActivity(Level::Error, token, order, "Hardware write failed: " + written.error().message);
      return;
    }
    detail = fmt::format("{}, {} bytes", text::ToUpperASCII(job.Codepage), payload.size());
  }

  // Remembered and counted before the acknowledgement, so a lost one never causes a reprint.
  markPrintedLocally(token);
  {
    std::unique_lock lock(mu_);
    ++totalPrinted_;
  }

  if (auto ack = sendAck(stop, settings, token, true, ""); !ack) {
    addActivity(Level::Warn, token, order,
                "Printed locally, but ACK failed (protected by dedupe): " + ack.error().message);
    return;
  }
  addActivity(Level::Info, token, order,
              fmt::format("Printed Order #{} ({}, {}) -> {}", order, text::ToUpperASCII(job.Locale),
                          detail, out.Name()));
}

Result<void> Poller::PrintLocalTestPage() {
  const config::Config settings = store_();
  auto output = spoolerFactory_(settings);
  if (output && !*output) output = Fail("no output was built");
  if (!output) {
    addActivity(Level::Error, "", "", "Test print failed: " + output.error().message);
    return std::unexpected(output.error());
  }
  spooler::Spooler& out = **output;

  if (spooler::DocumentSpooler* driver = spooler::AsDocumentSpooler(out)) {
    gdi::Document doc =
        gdi::BuildLocalTestDocument(settings.WindowsPrinterName, settings.DeviceUID);
    if (auto written = driver->WriteDocument(kDriverTestJobName, std::move(doc)); !written) {
      addActivity(Level::Error, "", "", "GDI test print error: " + written.error().message);
      return written;
    }
    addActivity(Level::Info, "", kTestOrder, "Printed graphical GDI test page to " + out.Name());
    return {};
  }

  const std::string ticket = escpos::BuildLocalTestTicket(out.Name(), settings.DeviceUID);
  if (auto written = out.WriteRaw(kRawTestJobName, ticket); !written) {
    addActivity(Level::Error, "", "", "Test print write error: " + written.error().message);
    return written;
  }
  addActivity(Level::Info, "", kTestOrder, "Printed local hardware test ticket to " + out.Name());
  return {};
}

}  // namespace tarnwick::poller
