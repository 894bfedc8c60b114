// QR Code Model 2 symbols for the printer's QR commands, encoded by libqrencode (8-bit mode, the
// smallest version that holds the data) and drawn with a given number of dots per module.
#pragma once

#include <string_view>

#include "ticket_preview/mono_bitmap.h"

namespace tarnwick::ticket_preview {

enum class QRLevel { L, M, Q, H };

// Longest data a symbol holds (version 40, level L, 8-bit mode).
inline constexpr std::size_t kQRMaxData = 2953;

// The symbol without quiet zone; empty when the data is empty or does not fit one symbol.
MonoBitmap RenderQR(std::string_view data, QRLevel level, int module_dots);

}  // namespace tarnwick::ticket_preview
