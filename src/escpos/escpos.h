// Raw ESC/POS tickets for thermal receipt printers: the store's ready payload when it decodes,
// otherwise a plain ticket built from the job's preview lines; and the agent's hardware test
// ticket. Pure functions: no state, no input or output, never fail.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::escpos {

// The decoded standard-Base64 payload when it is usable, else a ticket built from the lines.
std::string DecodeOrBuild(std::string_view payload_base64, const std::vector<std::string>& lines,
                          std::string_view codepage);

// The hardware test ticket naming the output and this agent's device identifier.
std::string BuildLocalTestTicket(std::string_view target_name, std::string_view device_uid);

// The vendor's web address at the foot of the hardware test ticket.
inline constexpr std::string_view kVendorURL = "https://tarnwick.app";

// The hardware test ticket with `local_time` ("YYYY-MM-DD hh:mm:ss") on its Time line, so tests
// can pin it down.
std::string BuildLocalTestTicket(std::string_view target_name, std::string_view device_uid,
                                 std::string_view local_time);

}  // namespace tarnwick::escpos
