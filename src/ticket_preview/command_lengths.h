// The lengths of the ESC/POS commands (Epson ESC/POS command reference) that a preview does not
// draw, so they are stepped over whole: fixed parameter counts, NUL-ended lists, and the forms
// whose data length is written in the command (GS ( x pL pH, GS 8 x p1..p4, ESC &, FS q, GS *).
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace tarnwick::ticket_preview {

inline constexpr unsigned char kESC = 0x1B;
inline constexpr unsigned char kGS = 0x1D;
inline constexpr unsigned char kFS = 0x1C;
inline constexpr unsigned char kDLE = 0x10;

// A length past the end of any input: the command is cut off before its length is known.
inline constexpr std::size_t kCutOff = static_cast<std::size_t>(-1);

// How many bytes follow `prefix command` for the command that `params` (the bytes after the
// command byte) starts; more than params.size() when the data ends inside the command, nothing
// when the command is unknown.
std::optional<std::size_t> ParameterLength(unsigned char prefix, unsigned char command,
                                           std::string_view params);

}  // namespace tarnwick::ticket_preview
