// "windows_raw" on Windows: the job's bytes through the print spooler as one RAW document, which
// no driver filters.
// clang-format off
#include "platform/win32.h"
#include <winspool.h>
// clang-format on

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "platform/wide_text.h"
#include "spooler/receipt.h"
#include "spooler/system_queue.h"
#include "spooler/windows_spool.h"

namespace tarnwick::spooler {
namespace {

// WritePrinter takes at most this much at a time, so a large job reports its progress.
constexpr std::size_t kWriteChunk = 1 << 20;

Result<void> WritePages(HANDLE printer, std::string_view name, std::string_view payload) {
  if (!::StartPagePrinter(printer))
    return std::unexpected(LastWindowsPrintError(name, "StartPagePrinter"));
  while (!payload.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min(payload.size(), kWriteChunk));
    DWORD written = 0;
    if (!::WritePrinter(printer, const_cast<char*>(payload.data()), chunk, &written)) {
      return std::unexpected(LastWindowsPrintError(name, "WritePrinter"));
    }
    if (written == 0)
      return std::unexpected(WindowsPrintError(name, "WritePrinter", 0, "nothing written"));
    payload.remove_prefix(written);
  }
  if (!::EndPagePrinter(printer))
    return std::unexpected(LastWindowsPrintError(name, "EndPagePrinter"));
  return {};
}

// One RAW document of `payload`; an empty payload submits nothing, as on the other systems.
Result<void> SendRaw(const std::string& printer_name, std::string_view job_name,
                     std::string_view payload) {
  if (payload.empty()) return {};
  std::wstring name = platform::Widen(printer_name);
  HANDLE raw_handle = nullptr;
  if (!::OpenPrinterW(name.data(), &raw_handle, nullptr)) {
    return std::unexpected(LastWindowsPrintError(printer_name, "OpenPrinter"));
  }
  const PrinterHandle printer(raw_handle);

  const RawDocInfo info = RawDocInfoOf(job_name);
  std::wstring doc_name = platform::Widen(info.doc_name);
  std::wstring datatype = platform::Widen(info.datatype);
  DOC_INFO_1W doc{doc_name.data(), nullptr, datatype.data()};
  if (::StartDocPrinterW(raw_handle, 1, reinterpret_cast<LPBYTE>(&doc)) == 0) {
    return std::unexpected(LastWindowsPrintError(printer_name, "StartDocPrinter"));
  }
  if (Result<void> written = WritePages(raw_handle, printer_name, payload); !written) {
    // Half a receipt is worse than none: the spooled part is thrown away.
    ::AbortPrinter(raw_handle);
    return written;
  }
  if (!::EndDocPrinter(raw_handle)) {
    return std::unexpected(LastWindowsPrintError(printer_name, "EndDocPrinter"));
  }
  return {};
}

class WinspoolRawSpooler final : public Spooler {
 public:
  explicit WinspoolRawSpooler(std::string printer_name) : printer_name_(std::move(printer_name)) {}

  // "Windows RAW (<printer>)".
  std::string Name() const override { return "Windows RAW (" + printer_name_ + ")"; }
  PrinterTarget Target() const override { return QueueTarget(printer_name_); }
  PrintOutcome Print(const PrintJob& job) override {
    return PrintReceipt(job, receipt_, [&](std::string_view payload) {
      return SendRaw(printer_name_, job.name, payload);
    });
  }

 private:
  std::string printer_name_;
  ReceiptLayout receipt_;
};

}  // namespace

std::unique_ptr<Spooler> NewSystemRawSpooler(std::string printer_name) {
  return std::make_unique<WinspoolRawSpooler>(std::move(printer_name));
}

}  // namespace tarnwick::spooler
