/*
 * Keeps three outcomes apart: names found, an answer without names, and a failure without names.
 */
#include "printer_discovery/printers.h"

#include <utility>

namespace tarnwick::printer_discovery {

std::optional<std::vector<std::string>> PrinterList(bool answered, std::vector<std::string> names) {
  // Tested before `answered`, so a failed listing keeps the names it gave.
  if (!names.empty()) return names;
  if (answered) return std::nullopt;
  return std::vector<std::string>{};
}

}  // namespace tarnwick::printer_discovery
