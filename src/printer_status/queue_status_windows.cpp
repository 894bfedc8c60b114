// A printer's state from the Windows print spooler: PRINTER_INFO_2's status bits and attributes.
// The spooler answers from its own records, so the call needs no time limit of its own.
#include "printer_status/queue_status.h"

// clang-format off
#include "platform/win32.h"
#include <winspool.h>
// clang-format on

#include <memory>
#include <string>
#include <vector>

#include "platform/wide_text.h"
#include "printer_status/windows_queue_state.h"
#include "spooler/windows_spool.h"

namespace tarnwick::printer_status {
namespace {

// The windows_bits constants restate the values of winspool.h. These checks stop the build if one
// differs, since a wrong bit would otherwise map to the wrong state unnoticed.
static_assert(windows_bits::kPaused == PRINTER_STATUS_PAUSED);
static_assert(windows_bits::kError == PRINTER_STATUS_ERROR);
static_assert(windows_bits::kPendingDeletion == PRINTER_STATUS_PENDING_DELETION);
static_assert(windows_bits::kPaperJam == PRINTER_STATUS_PAPER_JAM);
static_assert(windows_bits::kPaperOut == PRINTER_STATUS_PAPER_OUT);
static_assert(windows_bits::kPaperProblem == PRINTER_STATUS_PAPER_PROBLEM);
static_assert(windows_bits::kOffline == PRINTER_STATUS_OFFLINE);
static_assert(windows_bits::kBusy == PRINTER_STATUS_BUSY);
static_assert(windows_bits::kPrinting == PRINTER_STATUS_PRINTING);
static_assert(windows_bits::kOutputBinFull == PRINTER_STATUS_OUTPUT_BIN_FULL);
static_assert(windows_bits::kNotAvailable == PRINTER_STATUS_NOT_AVAILABLE);
static_assert(windows_bits::kProcessing == PRINTER_STATUS_PROCESSING);
static_assert(windows_bits::kNoToner == PRINTER_STATUS_NO_TONER);
static_assert(windows_bits::kPagePunt == PRINTER_STATUS_PAGE_PUNT);
static_assert(windows_bits::kUserIntervention == PRINTER_STATUS_USER_INTERVENTION);
static_assert(windows_bits::kOutOfMemory == PRINTER_STATUS_OUT_OF_MEMORY);
static_assert(windows_bits::kDoorOpen == PRINTER_STATUS_DOOR_OPEN);
static_assert(windows_bits::kServerUnknown == PRINTER_STATUS_SERVER_UNKNOWN);
// This bit belongs to the Attributes field, not to Status. It has the same value as
// PRINTER_STATUS_PRINTING, 0x400, so the two fields must be kept apart.
static_assert(windows_bits::kWorkOffline == PRINTER_ATTRIBUTE_WORK_OFFLINE);

}  // namespace

Result<PrinterStatus> QueryQueueStatus(std::string_view queue, std::chrono::milliseconds) {
  // A local copy, because OpenPrinterW takes a pointer to non-const characters.
  std::wstring name = platform::Widen(queue);
  // Use access is enough to read the status; asking for administer access would fail for ordinary
  // users.
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
  HANDLE raw = nullptr;
  if (!::OpenPrinterW(name.data(), &raw, &defaults))
    return std::unexpected(spooler::LastWindowsPrintError(queue, "OpenPrinter"));
  // Built only after the open succeeded, and it lives until the function returns, past the last
  // use of raw.
  const spooler::PrinterHandle printer(raw);

  // The first call passes no buffer and is expected to fail; its purpose is to set needed to the
  // size in bytes.
  DWORD needed = 0;
  ::GetPrinterW(raw, 2, nullptr, 0, &needed);
  // A size of zero means the call failed for another reason than the missing buffer.
  if (needed == 0) return std::unexpected(spooler::LastWindowsPrintError(queue, "GetPrinter"));
  // Held in pointer-sized words, so the record at its start is aligned.
  std::vector<std::uintptr_t> buffer(needed / sizeof(std::uintptr_t) + 1);
  // The word count is rounded up: with 8-byte words, 100 needed bytes give 13 words, or 104 bytes.
  // If the record has outgrown the buffer since the first call, this fails and is reported as an
  // error.
  if (!::GetPrinterW(raw, 2, reinterpret_cast<LPBYTE>(buffer.data()),
                     static_cast<DWORD>(buffer.size() * sizeof(std::uintptr_t)), &needed)) {
    return std::unexpected(spooler::LastWindowsPrintError(queue, "GetPrinter"));
  }
  // The record points into buffer, so both fields are copied out before it goes.
  const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
  return MapWindowsQueueState({info->Status, info->Attributes});
}

}  // namespace tarnwick::printer_status
