// Sums and products of counts that stop at the largest int64 instead of wrapping, for cost
// estimates of hostile documents.
#pragma once

#include <cstdint>
#include <limits>

namespace tarnwick::layout {

inline std::int64_t AddSat(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  return __builtin_add_overflow(a, b, &r) ? std::numeric_limits<std::int64_t>::max() : r;
}

inline std::int64_t MulSat(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  return __builtin_mul_overflow(a, b, &r) ? std::numeric_limits<std::int64_t>::max() : r;
}

}  // namespace tarnwick::layout
