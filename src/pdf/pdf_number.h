// Numbers in content streams and page dictionaries: exactly two decimals, as printf's "%.2f"
// prints them, without printf's cost on pages of thousands of rectangles.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarnwick::pdf {

// The longest "%.2f" text of a double (the largest finite value has 309 digits), with room for
// the terminating NUL that printf writes.
inline constexpr std::size_t kMaxFixed2Chars = 320;

// Appends `value` as "%.2f" would (including "-0.00" for small negatives).
void AppendFixed2(std::string& out, double value);

// Writes the same text at `out`, which must have room for kMaxFixed2Chars, and returns the end of
// what it wrote (no NUL).
char* WriteFixed2(char* out, double value);

}  // namespace tarnwick::pdf
