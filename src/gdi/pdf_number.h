// Numbers in content streams and page dictionaries: exactly two decimals, as printf's "%.2f"
// prints them, without printf's cost on pages of thousands of rectangles.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tarnwick::gdi {

// Appends `value` as "%.2f" would (including "-0.00" for small negatives, "inf" and "nan").
void WriteFixed2(std::string& out, double value);

// Appends what WriteFixed2 appends, converting each distinct value once: a page's content repeats
// a few dozen values (columns, module and line sizes) thousands of times, and the conversion costs
// several times the copy. Values are told apart by their bits, so 0.0 and -0.0 stay distinct.
class Fixed2Writer {
 public:
  void Write(std::string& out, double value);

 private:
  static constexpr std::size_t kSlots = 256;
  static constexpr std::size_t kMaxCached = 22;  // a longer text is converted every time
  struct Slot {
    std::uint64_t bits = 0;
    std::uint8_t size = 0;  // 0: empty (no value prints as nothing)
    char text[kMaxCached] = {};
  };
  std::array<Slot, kSlots> slots_{};
};

}  // namespace tarnwick::gdi
