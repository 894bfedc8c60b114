// The state of a system print queue, for display: the system queues the jobs itself, so nothing
// is held on it. Asked of the CUPS scheduler on Linux and macOS, of the print spooler on Windows.
#pragma once

#include <chrono>
#include <string_view>

#include "base/error.h"
#include "printer_status/printer_state.h"

namespace tarnwick::printer_status {

inline constexpr std::chrono::milliseconds kQueueStatusTimeout{4000};

// The queue's state, or an error naming the queue when the system cannot tell.
Result<PrinterStatus> QueryQueueStatus(std::string_view queue,
                                       std::chrono::milliseconds timeout = kQueueStatusTimeout);

}  // namespace tarnwick::printer_status
