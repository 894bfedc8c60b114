// The CUPS queue list as `lpstat -a` prints it: a queue name, then "accepting requests since" and
// a date, a line per queue.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "process/process.h"

namespace tarnwick::printer_discovery {

// Runs `lpstat -a` under a 4 s limit; the names as ListSystemPrinters gives them.
std::optional<std::vector<std::string>> ListLpstatPrinters(process::Runner& runner);

// The first field of every line with at least two fields, skipping blank lines and the tool's
// own "lpstat:" diagnostics; each name once, in order of first appearance.
std::vector<std::string> ParseLpstatPrinters(std::string_view output);

}  // namespace tarnwick::printer_discovery
