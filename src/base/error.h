// Failures travel as values: every fallible operation returns Result<T>. Context is added by
// wrapping the inner message in a fixed prefix, so the final text reads outer-to-inner.
#pragma once

#include <expected>
#include <string>
#include <utility>

namespace tarnwick {

struct Error {
  std::string message;
};

template <class T = void>
using Result = std::expected<T, Error>;

// Fail(...) builds the unexpected value: `return Fail("LAN printer IP/host is not configured");`
inline std::unexpected<Error> Fail(std::string message) {
  return std::unexpected<Error>(Error{std::move(message)});
}

// Prefixes an error's message: Wrap("poll request failed: ", e).
inline std::unexpected<Error> Wrap(std::string_view prefix, const Error& inner) {
  return Fail(std::string(prefix) + inner.message);
}

}  // namespace tarnwick
