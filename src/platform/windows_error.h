// Windows reports failures as numbers (GetLastError, LSTATUS); the shop owner reads the system's
// own sentence for them, in the language Windows speaks.
#pragma once

#include <cstdint>
#include <string>

namespace tarnwick::platform {

// The system's message for a Windows error code, without its closing period and line break;
// "error N" when Windows has none (windows_error_windows.cpp).
std::string WindowsErrorText(std::uint32_t code);

}  // namespace tarnwick::platform
