// The output factory: builds the output the settings name. Pure: no connection is tried and no
// printer is looked up.
#pragma once

#include <memory>

#include "base/error.h"
#include "config/config.h"
#include "spooler/spooler.h"

namespace tarnwick::spooler {

// Reads only output_mode, lan_host, lan_port and windows_printer_name; modes match exactly.
Result<std::unique_ptr<Spooler>> FromConfig(const config::Config& cfg);

}  // namespace tarnwick::spooler
