// What the Windows print spooler says about a printer (PRINTER_INFO_2's status bits and
// attributes) and the state word it maps to: "ready", "paused", "paper_out", "offline" or
// "error". Pure, so every system tests the mapping; the spooler is asked on Windows only.
#pragma once

#include <cstdint>

#include "printer_status/printer_state.h"

namespace tarnwick::printer_status {

// The PRINTER_STATUS_* and PRINTER_ATTRIBUTE_* values of the Windows SDK that the mapping reads.
namespace windows_bits {
inline constexpr std::uint32_t kPaused = 0x00000001;
inline constexpr std::uint32_t kError = 0x00000002;
inline constexpr std::uint32_t kPendingDeletion = 0x00000004;
inline constexpr std::uint32_t kPaperJam = 0x00000008;
inline constexpr std::uint32_t kPaperOut = 0x00000010;
inline constexpr std::uint32_t kPaperProblem = 0x00000040;
inline constexpr std::uint32_t kOffline = 0x00000080;
inline constexpr std::uint32_t kBusy = 0x00000200;
inline constexpr std::uint32_t kPrinting = 0x00000400;
inline constexpr std::uint32_t kOutputBinFull = 0x00000800;
inline constexpr std::uint32_t kNotAvailable = 0x00001000;
inline constexpr std::uint32_t kProcessing = 0x00004000;
inline constexpr std::uint32_t kNoToner = 0x00040000;
inline constexpr std::uint32_t kPagePunt = 0x00080000;
inline constexpr std::uint32_t kUserIntervention = 0x00100000;
inline constexpr std::uint32_t kOutOfMemory = 0x00200000;
inline constexpr std::uint32_t kDoorOpen = 0x00400000;
inline constexpr std::uint32_t kServerUnknown = 0x00800000;
// Attribute: the user chose "Use Printer Offline"; jobs wait in the queue.
inline constexpr std::uint32_t kWorkOffline = 0x00000400;
}  // namespace windows_bits

struct WindowsQueueAttributes {
  std::uint32_t status = 0;      // PRINTER_INFO_2 Status
  std::uint32_t attributes = 0;  // PRINTER_INFO_2 Attributes
};

// Paper out, then error (the error bit or a named fault: jam, paper problem, no toner, door
// open, output bin full, user intervention, out of memory, page too complex), then offline
// (offline, not available, server unknown, or used offline), then paused (paused, or being
// deleted), else ready ("ready (printing)" while it prints).
PrinterStatus MapWindowsQueueState(const WindowsQueueAttributes& queue);

}  // namespace tarnwick::printer_status
