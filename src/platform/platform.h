// Everything that differs between macOS and Linux, chosen at build time (platform_darwin.cpp or
// platform_linux.cpp). Other modules ask here instead of testing the system themselves.
#pragma once

#include <cstdint>
#include <ctime>
#include <span>
#include <string>
#include <string_view>

#include "base/error.h"

namespace tarnwick::platform {

enum class System { Darwin, Linux, Windows };

System Current();
// "darwin" or "linux", and "amd64" or "arm64": the names the version line prints.
std::string_view OSName();
std::string_view ArchName();

// The user's home folder ($HOME); an error when none is known.
Result<std::string> HomeDir();
// The per-user configuration folder: ~/Library/Application Support on macOS,
// $XDG_CONFIG_HOME or ~/.config on Linux.
Result<std::string> UserConfigDir();
// The machine's host name; empty when it cannot be read.
std::string HostName();

// The local calendar time of `when` in the system's time zone.
std::tm LocalTime(std::time_t when);

// Takes a signal that is pending for the calling thread (while it is blocked) off the list, so
// unblocking it later does not deliver it.
void DiscardPendingSignal(int signal);

// Fills `out` from the system's cryptographic random source.
Result<void> RandomBytes(std::span<std::uint8_t> out);

}  // namespace tarnwick::platform
