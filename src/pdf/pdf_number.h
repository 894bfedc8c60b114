// Numbers in content streams and page dictionaries: exactly two decimals, as printf's "%.2f"
// prints them, without printf's cost on pages of thousands of rectangles.
#pragma once

#include <fmt/format.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace tarnwick::pdf {

// Appends `value` as "%.2f" would (including "-0.00" for small negatives, "inf" and "nan").
void WriteFixed2(fmt::memory_buffer& out, double value);

// Appends what WriteFixed2 appends, converting each distinct value once: a page's content repeats
// a few dozen values (columns, module and line sizes) thousands of times, and the conversion costs
// several times the copy. Values are told apart by their bits, so 0.0 and -0.0 stay distinct.
class Fixed2Writer {
 public:
  void Write(fmt::memory_buffer& out, double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    // Fibonacci hashing: the top bits of the product mix every bit of the value.
    Slot& slot = slots_[(bits * 0x9E3779B97F4A7C15ull) >> (64 - std::countr_zero(kSlots))];
    if (slot.size == 0 || slot.bits != bits) return Convert(out, value, slot);
    // A copy of the whole slot's text is a few moves; the size then drops what lies beyond.
    const std::size_t at = out.size();
    out.reserve(at + kMaxCached);
    std::memcpy(out.data() + at, slot.text, kMaxCached);
    out.resize(at + slot.size);
  }

 private:
  static constexpr std::size_t kSlots = 256;
  // Longer texts (from 10000.00, or -1000.00) are converted every time: a slot of 16 bytes keeps
  // the table small enough to stay in the cache beside the compressor's state.
  static constexpr std::size_t kMaxCached = 7;
  struct Slot {
    std::uint64_t bits = 0;
    char text[kMaxCached] = {};
    std::uint8_t size = 0;  // 0: empty (no value prints as nothing)
  };
  std::array<Slot, kSlots> slots_{};

  static void Convert(fmt::memory_buffer& out, double value, Slot& slot);
};

}  // namespace tarnwick::pdf
