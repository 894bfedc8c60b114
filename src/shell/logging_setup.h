// Directs the process-wide log to "agent.log" beside the settings file.
#pragma once

#include <string>
#include <string_view>

namespace tarnwick::shell {

// "agent.log" in the folder of the settings file.
std::string LogPath(std::string_view config_path);

// Opens the log file (append, 0600 when created; its folder 0700) and sends every later line to
// it, with `headless` to standard error first as well. When the file cannot be opened the log
// stays on standard error; this never fails. Past 5 MiB the file is renamed "agent.log.1" and a
// new one started.
void SetupLogging(std::string_view config_path, bool headless);

}  // namespace tarnwick::shell
