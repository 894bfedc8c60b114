// The printers installed on this computer and those it is connected to on print servers, as the
// print spooler lists them.
#include "printer_discovery/printers.h"

// clang-format off
#include "platform/win32.h"
#include <winspool.h>
// clang-format on

#include <cstdint>
#include <utility>

#include "platform/wide_text.h"

namespace tarnwick::printer_discovery {

std::optional<std::vector<std::string>> ListSystemPrinters() {
  constexpr DWORD kWhich = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
  // Held in pointer-sized words, so the records are aligned; a printer added between the two
  // calls asks for more room once more.
  std::vector<std::uintptr_t> buffer;
  for (int attempt = 0; attempt < 3; ++attempt) {
    DWORD needed = 0, count = 0;
    const DWORD size = static_cast<DWORD>(buffer.size() * sizeof(std::uintptr_t));
    if (::EnumPrintersW(kWhich, nullptr, 4,
                        buffer.empty() ? nullptr : reinterpret_cast<LPBYTE>(buffer.data()), size,
                        &needed, &count)) {
      const auto* printers = reinterpret_cast<const PRINTER_INFO_4W*>(buffer.data());
      std::vector<std::string> names;
      for (DWORD i = 0; i < count; ++i) {
        if (printers[i].pPrinterName) names.push_back(platform::Narrow(printers[i].pPrinterName));
      }
      return PrinterList(true, std::move(names));
    }
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER) break;
    buffer.resize(needed / sizeof(std::uintptr_t) + 1);
  }
  return PrinterList(false, {});
}

}  // namespace tarnwick::printer_discovery
