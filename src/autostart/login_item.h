// The login items of every system and where they live, so each variant is built and tested
// everywhere: a file on macOS and Linux, a value of the user's Run key on Windows. SetEnabled
// (login_item_<system>.cpp) picks the running system's variant.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "platform/platform.h"

namespace tarnwick::autostart {

inline constexpr std::string_view kLabel = "app.brellum.tarnwick-agent";

// The launchd property list that runs `executable -minimized` once at login.
std::string LaunchAgentPlist(std::string_view executable);
// The XDG autostart entry that runs `executable -minimized` at login.
std::string DesktopEntry(std::string_view executable);
// `value` as a desktop entry string value (TryExec, say).
std::string DesktopStringEscape(std::string_view value);
// `path` as one double-quoted argument of a desktop entry's Exec key.
std::string DesktopExecQuote(std::string_view path);

// The file's content for a system.
std::string LoginItemContent(platform::System system, std::string_view executable);
// ~/Library/LaunchAgents/<label>.plist on macOS; $XDG_CONFIG_HOME (else ~/.config)
// /autostart/<label>.desktop on Linux.
Result<std::string> LoginItemPath(platform::System system);

// The agent's program inside its macOS application bundle, relative to the bundle.
inline constexpr std::string_view kBundleProgram = "Contents/MacOS/tarnwick-agent";
// The application bundle ("/Applications/Tarnwick Local Print Agent.app") that holds `executable`
// in its Contents/MacOS folder; nothing when it runs from elsewhere.
std::optional<std::string> AppBundleOf(std::string_view executable);

// The path with symbolic links resolved; unchanged when resolving fails.
std::string ResolvedPath(const std::string& path);
// The running program's absolute path, links resolved (executable_<system>.cpp); on macOS the
// bundle's own program when the agent runs from a bundle, so the login item starts the app.
Result<std::string> ExecutablePath();

// SetEnabled for a given system with a login item file (macOS, Linux) and executable lookup; the
// lookup runs only when enabling.
Result<void> SetEnabledFor(platform::System system, bool enabled,
                           const std::function<Result<std::string>()>& executable);

// Windows: the value that starts the agent at login, under HKEY_CURRENT_USER.
inline constexpr std::string_view kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr std::string_view kRunValueName = "TarnwickAgent";
// The value's command line: the executable path in double quotes (a Windows path holds none)
// and -minimized.
std::string RunCommand(std::string_view executable);

// The string values of one registry key, so tests replace the registry.
struct RegistryKey {
  // The value's text; none when the key or the value is missing or the value holds no text.
  std::function<Result<std::optional<std::string>>(std::string_view name)> read;
  // Writes a text value, making the key when it is missing.
  std::function<Result<void>(std::string_view name, std::string_view text)> write;
  // A missing key or value is success.
  std::function<Result<void>(std::string_view name)> remove;
};
// HKEY_CURRENT_USER\<path> (Windows only: login_item_windows.cpp).
RegistryKey UserRegistryKey(std::string path);

// SetEnabled for the Run key given and executable lookup. A value that already holds the command
// is left as it is.
Result<void> SetRunValueFor(const RegistryKey& run_key, bool enabled,
                            const std::function<Result<std::string>()>& executable);

}  // namespace tarnwick::autostart
