// Numbers in content streams and page dictionaries: exactly two decimals, as printf's "%.2f"
// prints them, without printf's cost on pages of thousands of rectangles.
#pragma once

#include <string>

namespace tarnwick::gdi {

// Appends `value` as "%.2f" would (including "-0.00" for small negatives, "inf" and "nan").
void WriteFixed2(std::string& out, double value);

}  // namespace tarnwick::gdi
