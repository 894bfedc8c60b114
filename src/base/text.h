// Small text helpers with the exact rules the agent's texts rely on: white-space trimming over
// Unicode spaces, ASCII case mapping, Go-style %q quoting, escaped control characters and
// whole-second durations.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace tarnwick::text {

// Removes leading and trailing white space (ASCII and Unicode space characters).
std::string_view TrimSpace(std::string_view s);
std::string Trim(std::string_view s);
// Removes every trailing occurrence of `suffix`.
std::string_view TrimRight(std::string_view s, std::string_view suffix);

std::string ToUpperASCII(std::string_view s);
std::string ToLowerASCII(std::string_view s);
// The text with its first character lower-cased when it is an ASCII capital: system error texts
// ("No such file or directory") read this way inside the agent's messages.
std::string LowerFirst(std::string s);

// True when the text holds nothing but white space (or nothing at all).
inline bool IsBlank(std::string_view s) { return TrimSpace(s).empty(); }

// A double-quoted, escaped copy: \" \\ \n \t \r, \xNN for other control bytes and invalid UTF-8,
// \uNNNN for non-printable runes.
std::string Quote(std::string_view s);

// The text with every control character shown as a visible escape: \n \t \r (and the other C
// escapes), \xNN for the other C0 controls, DEL and bytes of invalid UTF-8, \uNNNN for C1
// controls and the line and paragraph separators U+2028/U+2029. Backslashes are kept as they
// are, so escaping twice changes nothing. Text from outside passes through it before it reaches a
// log line, the page or a print job's title, so it can neither break a line nor drive a terminal.
std::string EscapeControls(std::string_view s);

// Store text kept in memory or written to the log is cut to this many bytes.
inline constexpr std::size_t kMaxKeptText = 1024;

// The text itself when it has at most `max_bytes` bytes; otherwise its first bytes up to a UTF-8
// boundary followed by " ... [cut: N bytes]", where N is the original size, so no more than
// `max_bytes` bytes of the original are kept and the reader sees that something is missing.
std::string Cut(std::string_view s, std::size_t max_bytes = kMaxKeptText);

// Text from the store as the agent keeps and shows it: cut, then its controls escaped.
std::string Shown(std::string_view s, std::size_t max_bytes = kMaxKeptText);

// Whole seconds written as Go durations: 5s, 30s, 1m0s, 1m30s, 1h0m0s.
std::string FormatDuration(std::chrono::seconds d);

}  // namespace tarnwick::text
