/*
 * Keeps printed payloads in memory under a lock, leaving PrintReceipt to choose between a job's
 * bytes and its drawn document.
 */
#include "spooler/preview.h"

#include "log/log.h"

namespace tarnwick::spooler {

std::string PreviewSpooler::Name() const { return "Preview Only (No Hardware)"; }

PrintOutcome PreviewSpooler::Print(const PrintJob& job) {
  return PrintReceipt(job, receipt_, [&](std::string_view payload) -> Result<void> {
    {
      // Released before logging, so a slow log sink does not hold up Printed() or another job's
      // append.
      std::lock_guard lock(mu_);
      printed_.emplace_back(payload);
    }
    log::Printf("[PREVIEW SPOOLER] doc={} bytes={}", job.name, payload.size());
    return {};
  });
}

std::vector<std::string> PreviewSpooler::Printed() const {
  std::lock_guard lock(mu_);
  return printed_;
}

std::unique_ptr<PreviewSpooler> NewPreviewSpooler(ReceiptLayout receipt) {
  return std::make_unique<PreviewSpooler>(std::move(receipt));
}

}  // namespace tarnwick::spooler
