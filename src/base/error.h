// Failures travel as values: every fallible operation returns Result<T>. Context is added by
// wrapping the inner message in a fixed prefix, so the final text reads outer-to-inner. The kind
// says what went wrong for callers that react differently; the message is for people.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <utility>

namespace tarnwick {

enum class ErrorKind {
  Other,     // nothing a caller reacts to apart from reporting it
  NotFound,  // a file, printer, print or program that is not there
  Parse,     // input that is not in the expected form (JSON, Base64, a reply, a picture)
  Invalid,   // well-formed input with a value outside what is allowed
  Io,        // the operating system refused a read, write or call
  Timeout,   // a peer or child did not answer in time
  Refused,   // a peer answered no: a closed port, HTTP 401/403, a queue that rejects jobs
  TooLarge,  // input or work beyond a limit
};

struct Error {
  std::string message;
  ErrorKind kind = ErrorKind::Other;
};

template <class T = void>
using Result = std::expected<T, Error>;

// Fail(...) builds the unexpected value: `return Fail("LAN printer IP/host is not configured");`
inline std::unexpected<Error> Fail(std::string message) {
  return std::unexpected<Error>(Error{std::move(message)});
}

// Fail(ErrorKind::Timeout, "...") for a failure a caller may tell apart from others.
inline std::unexpected<Error> Fail(ErrorKind kind, std::string message) {
  return std::unexpected<Error>(Error{std::move(message), kind});
}

// Prefixes an error's message and keeps its kind: Wrap("poll request failed: ", e).
inline std::unexpected<Error> Wrap(std::string_view prefix, const Error& inner) {
  return Fail(inner.kind, std::string(prefix) + inner.message);
}

}  // namespace tarnwick
