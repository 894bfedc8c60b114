// Bounds on the text settings that come from the page or a pairing code. Values over a bound
// are refused, never cut, so what is saved is always what the user sent; a control character
// (a line break, a NUL) is refused too, as it would end up in request headers and the log.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "config/config.h"

namespace tarnwick::config {

inline constexpr std::size_t kMaxStoreURLBytes = 2048;
inline constexpr std::size_t kMaxAuthTokenBytes = 4096;
inline constexpr std::size_t kMaxLANHostBytes = 255;
inline constexpr std::size_t kMaxPrinterNameBytes = 255;

// What is wrong with a text setting, and which one (its JSON key).
struct FieldProblem {
  enum class Kind { TooLong, ControlCharacter, NotAnAddress };
  std::string_view key;  // "store_url", "auth_token", "lan_host", "windows_printer_name"
  Kind kind = Kind::TooLong;
  std::size_t limit = 0;  // bytes, for TooLong
  std::string message;    // for people: "store URL is too long (at most 2048 bytes)"
};

// The store URL, token, printer host and queue name of `c`, each with surrounding white space
// trimmed as the store trims it; the first field out of bounds, or a printer host that is not an
// IP address or host name, or nothing.
std::optional<FieldProblem> FindBadTextField(const Config& c);
// FindBadTextField as an Invalid error with the problem's message.
Result<void> CheckTextFields(const Config& c);

// An IPv4 or IPv6 address, or a host name: no scheme, path, port or blanks. Empty is no address.
bool IsPrinterAddress(std::string_view host);

}  // namespace tarnwick::config
