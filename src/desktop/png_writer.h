// In-memory PNG encoding of 8-bit RGBA images, with libpng's default settings.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace tarnwick::desktop {

// The PNG file for `rgba` (width·height·4 bytes, rows top to bottom); empty when encoding fails.
std::string EncodePng(std::span<const std::uint8_t> rgba, std::uint32_t width,
                      std::uint32_t height);

}  // namespace tarnwick::desktop
