// What a CUPS scheduler says about a queue, and the state word it maps to: "ready", "paused",
// "paper_out", "offline" or "error". The mapping is pure; asking the scheduler over IPP
// (Get-Printer-Attributes, through libcups, which honours CUPS_SERVER) is Linux's and macOS's.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "printer_status/printer_state.h"

namespace tarnwick::printer_status {

struct QueueAttributes {
  int state = 3;                     // printer-state: 3 idle, 4 processing, 5 stopped
  std::vector<std::string> reasons;  // printer-state-reasons keywords
  std::string message;               // printer-state-message
  bool accepting = true;             // printer-is-accepting-jobs
};

// Paper out (media-empty*, media-needed*), then error (any other *-error reason, or a hardware
// fault named without a severity), then offline (offline*, shutdown*), then paused (a stopped
// queue, "paused", or one that rejects jobs), else ready.
PrinterStatus MapQueueState(const QueueAttributes& queue);

// Asks the scheduler for the queue's attributes; fails with "CUPS queue %q not found" or
// "CUPS status of %q failed: ..." when it cannot tell.
Result<QueueAttributes> QueryQueueAttributes(std::string_view queue,
                                             std::chrono::milliseconds timeout);

}  // namespace tarnwick::printer_status
