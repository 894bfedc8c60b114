// The two outputs that print through the system's print queues, as this system builds them:
// "windows_raw" sends the bytes unchanged, "windows_gdi" lays the document out for the queue's
// driver. CUPS (lp) on Linux and macOS, the Windows print spooler and GDI on Windows.
#pragma once

#include <memory>
#include <string>

#include "spooler/spooler.h"

namespace tarnwick::spooler {

std::unique_ptr<Spooler> NewSystemRawSpooler(std::string printer_name);
std::unique_ptr<Spooler> NewSystemDocumentSpooler(std::string printer_name);

}  // namespace tarnwick::spooler
