// The system's print queues, listed with `lpstat -a` so the user can pick the queue name for the
// CUPS outputs. Listing never fails: a missing tool or a stopped service yields an empty list.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "process/process.h"

namespace tarnwick::spooler {

// The queue names of `lpstat -a`. Absent (JSON null in the web API) when lpstat succeeded but
// named no queue; an empty list when it failed and named none.
std::optional<std::vector<std::string>> ListSystemPrinters(
    process::Runner& runner = process::SystemRunner());

// The first field of every line with at least two fields, skipping blank lines and the tool's
// own "lpstat:" diagnostics; each name once, in order of first appearance.
std::vector<std::string> ParseLpstatPrinters(std::string_view output);

}  // namespace tarnwick::spooler
