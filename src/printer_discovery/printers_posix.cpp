/*
 * Lists the queues by handing the real process runner to the `lpstat` listing, which takes any
 * Runner.
 */
#include "printer_discovery/printers.h"

#include "printer_discovery/lpstat.h"

namespace tarnwick::printer_discovery {

std::optional<std::vector<std::string>> ListSystemPrinters() {
  return ListLpstatPrinters(process::SystemRunner());
}

}  // namespace tarnwick::printer_discovery
