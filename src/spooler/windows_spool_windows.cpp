/*
 * Holds the parts of the spool helpers that need Windows itself.
 */
#include "spooler/windows_spool.h"

// clang-format off
#include "platform/win32.h"
#include <winspool.h>
// clang-format on

#include "platform/windows_error.h"

namespace tarnwick::spooler {

Error LastWindowsPrintError(std::string_view printer, std::string_view call) {
  // Read before anything else, since later calls may overwrite the thread's last error.
  const DWORD code = ::GetLastError();
  return WindowsPrintError(printer, call, code, platform::WindowsErrorText(code));
}

// unique_ptr skips its deleter for a null pointer.
void PrinterClose::operator()(void* printer) const { ::ClosePrinter(printer); }

}  // namespace tarnwick::spooler
