// The preview output: keeps a private copy of every payload in memory and logs it, so the store
// can be tried without hardware.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "spooler/receipt.h"
#include "spooler/spooler.h"

namespace tarnwick::spooler {

class PreviewSpooler final : public Spooler {
 public:
  // "Preview Only (No Hardware)".
  std::string Name() const override;
  // Prints the job's bytes, or without them its document as a picture ticket, with WriteRaw.
  PrintOutcome Print(const PrintJob& job) override;
  // How documents are drawn (tests give their own faces and logos).
  void UseReceiptLayout(ReceiptLayout layout) { layout_ = std::move(layout); }
  // Keeps a copy and logs "[PREVIEW SPOOLER] doc=<job> bytes=<n>"; never fails.
  Result<void> WriteRaw(std::string_view job_name, std::string_view payload);

  // A copy of the payloads written so far, in order of writing.
  std::vector<std::string> Printed() const;

 private:
  mutable std::mutex mu_;
  std::vector<std::string> printed_;
  ReceiptLayout layout_;
};

std::unique_ptr<PreviewSpooler> NewPreviewSpooler();

}  // namespace tarnwick::spooler
