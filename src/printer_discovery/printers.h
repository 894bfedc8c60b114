// The system's print queues, listed so the user can pick the queue name for the system-queue
// outputs: `lpstat -a` on Linux and macOS, the local and connected printers on Windows. Listing
// never fails: a missing tool or a stopped service yields an empty list.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tarnwick::printer_discovery {

// The queue names. Absent (JSON null in the web API) when the system answered but named no
// queue; an empty list when it failed and named none.
std::optional<std::vector<std::string>> ListSystemPrinters();

// The listing's result from what the system said: the names when there are any, else absent
// when `answered`, else an empty list.
std::optional<std::vector<std::string>> PrinterList(bool answered, std::vector<std::string> names);

}  // namespace tarnwick::printer_discovery
