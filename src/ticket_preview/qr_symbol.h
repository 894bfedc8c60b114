// QR Code Model 2 symbols for the printer's QR commands, encoded by libqrencode (8-bit mode, the
// smallest version that holds the data) and drawn with a given number of dots per module.
#pragma once

#include <string_view>

#include "ticket_preview/budget.h"
#include "ticket_preview/mono_bitmap.h"

namespace tarnwick::ticket_preview {

enum class QRLevel { L, M, Q, H };

// Longest data a symbol holds (version 40, level L, 8-bit mode).
inline constexpr std::size_t kQRMaxData = 2953;

struct QRSymbol {
  int side = 0;     // dots across and down; 0 when the data makes no symbol
  MonoBitmap dots;  // without quiet zone; empty when no symbol or not drawn
};

// The symbol for `data`, drawn only when it is at most `room` dots wide. The encoding's work is
// taken from `budget` before it is done and the drawing's before it is drawn; nothing is drawn
// once the budget fails. No symbol when the data is empty or does not fit one symbol.
QRSymbol RenderQR(std::string_view data, QRLevel level, int module_dots, int room,
                  PreviewBudget& budget);

}  // namespace tarnwick::ticket_preview
