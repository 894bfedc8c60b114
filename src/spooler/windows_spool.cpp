/*
 * Builds the queue names and error values for Windows printing without calling the print system,
 * so this part can be tested on any platform. Both kinds of job share JobTitle and differ in the
 * fallback title they pass.
 */
#include "spooler/windows_spool.h"

#include "base/text.h"
#include "spooler/job_title.h"

namespace tarnwick::spooler {
namespace {

// The Windows error codes that tell the kind of a failure.
constexpr std::uint32_t kAccessDenied = 5;           // ERROR_ACCESS_DENIED
constexpr std::uint32_t kInvalidPrinterName = 1801;  // ERROR_INVALID_PRINTER_NAME

}  // namespace

RawDocInfo RawDocInfoOf(std::string_view job_name) {
  return {JobTitle(job_name, kRawJobTitle), std::string(kRawDatatype)};
}

std::string DriverDocName(std::string_view job_name) {
  return JobTitle(job_name, kDocumentJobTitle);
}

Error WindowsPrintError(std::string_view printer, std::string_view call, std::uint32_t code,
                        std::string_view system_text) {
  // Only these two codes have a kind of their own; others, including the 0 passed when
  // WritePrinter writes nothing, become Io.
  const ErrorKind kind = code == kInvalidPrinterName ? ErrorKind::NotFound
                         : code == kAccessDenied     ? ErrorKind::Refused
                                                     : ErrorKind::Io;
  return Error{"Windows printer " + text::Quote(printer) + ": " + std::string(call) +
                   " failed: " + std::string(system_text),
               kind};
}

}  // namespace tarnwick::spooler
