// The login item files and where they live, for both systems, so each variant is built and tested
// everywhere. SetEnabled picks the running system's variant.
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

// SetEnabled for a given system and executable lookup; the lookup runs only when enabling.
Result<void> SetEnabledFor(platform::System system, bool enabled,
                           const std::function<Result<std::string>()>& executable);

}  // namespace tarnwick::autostart
