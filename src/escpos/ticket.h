// The pieces of the tickets that tests pin down: the builder of the hardware test ticket with
// its time given, and the web address it prints at the foot.
#pragma once

#include <string>
#include <string_view>

namespace tarnwick::escpos {

// The vendor's web address at the foot of the hardware test ticket.
inline constexpr std::string_view kVendorURL = "https://tarnwick.app";

// The hardware test ticket with `local_time` ("YYYY-MM-DD hh:mm:ss") on its Time line.
std::string BuildLocalTestTicket(std::string_view target_name, std::string_view device_uid,
                                 std::string_view local_time);

}  // namespace tarnwick::escpos
