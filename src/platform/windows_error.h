// Windows' own text for a system error code, in the lower-case form the agent's messages use
// ("access is denied"), for the Windows files of every module.
#pragma once

#include <cstdint>
#include <string>

namespace tarnwick::platform {

// The system's message for `code` (a GetLastError value), without the closing full stop;
// "error <code>" when the system has no text for it; code 0 (a failure the system gave no reason
// for) reads "failed without an error code".
std::string WindowsErrorText(std::uint32_t code);

// The text for the calling thread's last error (GetLastError).
std::string LastWindowsErrorText();

}  // namespace tarnwick::platform
