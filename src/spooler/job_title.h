// The title a job carries in the system's print queue, the same on every system: the job's name
// when it holds more than white space, else a fixed one; the queue's lists and logs show it, so
// it carries no control characters.
#pragma once

#include <string>
#include <string_view>

namespace tarnwick::spooler {

inline constexpr std::string_view kRawJobTitle = "Tarnwick Receipt";
inline constexpr std::string_view kDocumentJobTitle = "Tarnwick Document";

// `job_name`, or `fallback` when it is blank, with control characters as visible escapes.
std::string JobTitle(std::string_view job_name, std::string_view fallback);

}  // namespace tarnwick::spooler
