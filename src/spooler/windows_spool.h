// The values the Windows print outputs hand to the print spooler, decided apart from the calls:
// the document a RAW job is opened as, and the error text of a failed call.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"

namespace tarnwick::spooler {

// The data type that passes a job's bytes to the printer untouched.
inline constexpr std::string_view kRawDatatype = "RAW";

// DOC_INFO_1 of a RAW job: its name in the queue (as lp's title on the other systems) and type.
struct RawDocInfo {
  std::string doc_name;
  std::string datatype;

  bool operator==(const RawDocInfo&) const = default;
};
RawDocInfo RawDocInfoOf(std::string_view job_name);

// The name of a driver job in the queue: as lp's title on the other systems.
std::string DriverDocName(std::string_view job_name);

// "Windows printer %q: <call> failed: <text>", with Windows' own text for the error code; a
// printer the system does not know is NotFound, a refused one Refused, the rest Io.
Error WindowsPrintError(std::string_view printer, std::string_view call, std::uint32_t code,
                        std::string_view system_text);

// On Windows: WindowsPrintError of the calling thread's last error.
Error LastWindowsPrintError(std::string_view printer, std::string_view call);

// On Windows: a print spooler handle (OpenPrinterW's), closed when it goes.
struct PrinterClose {
  void operator()(void* printer) const;
};
using PrinterHandle = std::unique_ptr<void, PrinterClose>;

}  // namespace tarnwick::spooler
