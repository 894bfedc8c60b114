// Unsigned integers appended to a file's bytes in the byte order its format uses.
#pragma once

#include <cstdint>
#include <string>

namespace tarnwick::tools {

// The low `width` bytes of `value`, most significant first.
inline void AppendBigEndian(std::string& out, std::uint32_t value, int width) {
  for (int shift = 8 * (width - 1); shift >= 0; shift -= 8) {
    out.push_back(static_cast<char>(value >> shift));
  }
}

// The low `width` bytes of `value`, least significant first.
inline void AppendLittleEndian(std::string& out, std::uint32_t value, int width) {
  for (int shift = 0; shift < 8 * width; shift += 8)
    out.push_back(static_cast<char>(value >> shift));
}

}  // namespace tarnwick::tools
