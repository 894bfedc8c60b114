// Bounds on the text settings that come from the page or a pairing code. Values over a bound
// are refused, never cut, so what is saved is always what the user sent; a control character
// (a line break, a NUL) is refused too, as it would end up in request headers and the log.
#pragma once

#include <cstddef>

#include "base/error.h"
#include "config/config.h"

namespace tarnwick::config {

inline constexpr std::size_t kMaxStoreURLBytes = 2048;
inline constexpr std::size_t kMaxAuthTokenBytes = 4096;
inline constexpr std::size_t kMaxLANHostBytes = 255;
inline constexpr std::size_t kMaxPrinterNameBytes = 255;

// The store URL, token, printer host and queue name of `c`, each with surrounding white space
// trimmed as the store trims it. The first field out of bounds gives an error that names it and
// its limit: "store URL is too long (at most 2048 bytes)".
Result<void> CheckTextFields(const Config& c);

}  // namespace tarnwick::config
