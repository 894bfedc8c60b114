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
  // `receipt`: how documents are drawn (tests give their own faces and logos).
  explicit PreviewSpooler(ReceiptLayout receipt = {}) : receipt_(std::move(receipt)) {}

  // "Preview Only (No Hardware)".
  std::string Name() const override;
  // Keeps a copy of the job's bytes, or without them of its document as a picture ticket, and
  // logs "[PREVIEW SPOOLER] doc=<job> bytes=<n>"; never fails.
  PrintOutcome Print(const PrintJob& job) override;

  // A copy of the payloads printed so far, in order of printing.
  std::vector<std::string> Printed() const;

 private:
  mutable std::mutex mu_;
  std::vector<std::string> printed_;
  ReceiptLayout receipt_;
};

std::unique_ptr<PreviewSpooler> NewPreviewSpooler(ReceiptLayout receipt = {});

}  // namespace tarnwick::spooler
