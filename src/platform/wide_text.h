// Text crosses the Windows API as UTF-16 (the ...W calls) and is UTF-8 everywhere inside. These two
// conversions are pure, so they build and are tested on every system; on systems where wchar_t is
// wider than 16 bits the wide string still holds UTF-16 code units.
#pragma once

#include <string>
#include <string_view>

namespace tarnwick::platform {

// UTF-8 to UTF-16; an invalid byte sequence becomes U+FFFD, as everywhere else in the agent.
std::wstring Widen(std::string_view utf8);

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Narrow(std::wstring_view utf16);

}  // namespace tarnwick::platform
