// ESC/POS real-time status: the three requests a network printer answers at once, even while it
// is stopped, and the decoding of its three status bytes into a printer state.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "printer_status/printer_state.h"

namespace tarnwick::printer_status {

// DLE EOT 1 (printer status), DLE EOT 2 (offline cause), DLE EOT 4 (paper roll sensor), sent as
// one write; each is answered by one status byte, in this order.
inline constexpr std::string_view kRealtimeStatusRequests{"\x10\x04\x01\x10\x04\x02\x10\x04\x04",
                                                          9};
inline constexpr int kRealtimeStatusAnswers = 3;

// The answers to the three requests; nothing where no byte came.
struct RealtimeAnswers {
  std::optional<std::uint8_t> printer;        // DLE EOT 1
  std::optional<std::uint8_t> offline_cause;  // DLE EOT 2
  std::optional<std::uint8_t> paper;          // DLE EOT 4
};

// A status byte has bit 0 and bit 7 clear and bits 1 and 4 set.
bool IsStatusByte(std::uint8_t b);

// The state the valid answers show; Unknown when none is valid. A stopped printer also sets the
// offline bit, so the most specific cause wins: cover open, paper out, error, then offline; paper
// near end only when nothing stops the printer.
PrinterStatus DecodeRealtimeStatus(const RealtimeAnswers& answers);

// One status exchange as it ended: the bytes that came (at most kRealtimeStatusAnswers), whether
// all requests went out and whether the printer closed the connection.
struct RealtimeExchange {
  std::span<const std::uint8_t> got;
  bool sent_all = false;
  bool closed = false;
};

// The decoded answers of the exchange, or, when none came, why (with the deadline it waited).
PrinterStatus StatusOfExchange(const RealtimeExchange& exchange,
                               std::chrono::milliseconds deadline);

}  // namespace tarnwick::printer_status
