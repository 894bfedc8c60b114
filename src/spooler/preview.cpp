#include "spooler/preview.h"

#include "log/log.h"

namespace tarnwick::spooler {

std::string PreviewSpooler::Name() const { return "Preview Only (No Hardware)"; }

Result<void> PreviewSpooler::WriteRaw(std::string_view job_name, std::string_view payload) {
  {
    std::lock_guard lock(mu_);
    printed_.emplace_back(payload);
  }
  log::Printf("[PREVIEW SPOOLER] doc={} bytes={}", job_name, payload.size());
  return {};
}

PrintOutcome PreviewSpooler::Print(const PrintJob& job) {
  std::string payload = job.Bytes();
  Result<void> written = WriteRaw(job.name, payload);
  return BytesOutcome(std::move(written), std::move(payload));
}

std::vector<std::string> PreviewSpooler::Printed() const {
  std::lock_guard lock(mu_);
  return printed_;
}

std::unique_ptr<PreviewSpooler> NewPreviewSpooler() { return std::make_unique<PreviewSpooler>(); }

}  // namespace tarnwick::spooler
