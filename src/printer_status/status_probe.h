// The real-time status check of a network printer: one short TCP connection of its own (never
// the print connection, which carries exactly the job's bytes), the three DLE EOT requests, and
// one deadline for the connect, the requests and the three answers.
#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

#include "base/stop.h"
#include "printer_status/printer_state.h"

namespace tarnwick::printer_status {

inline constexpr std::chrono::milliseconds kStatusDeadline{500};

// Asks host:port for its status; never fails. A connection that cannot be made before the
// deadline gives Unreachable; no valid answer before it (or before the printer closes) gives
// Unknown. A fired `stop` ends the check at once with Unknown.
PrinterStatus ProbePrinterStatus(std::string_view host, std::int64_t port,
                                 std::chrono::milliseconds deadline = kStatusDeadline,
                                 StopToken stop = {});

}  // namespace tarnwick::printer_status
