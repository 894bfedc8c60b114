/*
 * Finds a character's length from byte ranges alone, without checking that the sequence maps to a
 * character.
 */
#include "ticket_preview/gb18030.h"

namespace tarnwick::ticket_preview {
namespace {

bool In(unsigned char b, unsigned char lo, unsigned char hi) { return b >= lo && b <= hi; }

}  // namespace

std::size_t GB18030Length(std::string_view bytes) {
  if (bytes.size() < 2) return 0;
  const auto b0 = static_cast<unsigned char>(bytes[0]);
  const auto b1 = static_cast<unsigned char>(bytes[1]);
  if (!In(b0, 0x81, 0xFE)) return 0;
  // 0x7F is no valid second byte, hence two ranges: 0x81 0x40 gives 2, 0x81 0x7F gives 0.
  if (In(b1, 0x40, 0x7E) || In(b1, 0x80, 0xFE)) return 2;
  if (In(b1, 0x30, 0x39) && bytes.size() >= 4 &&
      In(static_cast<unsigned char>(bytes[2]), 0x81, 0xFE) &&
      In(static_cast<unsigned char>(bytes[3]), 0x30, 0x39)) {
    return 4;
  }
  return 0;
}

}  // namespace tarnwick::ticket_preview
