// One-dimensional barcodes for the printer's barcode command, encoded and drawn by zint: bars
// only (the interpreter sets the human-readable text with the ticket's own font).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ticket_preview/budget.h"
#include "ticket_preview/mono_bitmap.h"

namespace tarnwick::ticket_preview {

enum class BarcodeType { UPCA, UPCE, EAN13, EAN8, Code39, ITF, Codabar, Code93, Code128 };

struct Barcode {
  MonoBitmap bars;   // no quiet zone; empty when not drawn
  std::string text;  // the human-readable text, UTF-8
  int width = 0;     // the symbol's width in dots, drawn or not
};

// Bars `height_dots` tall whose narrowest element is `module_dots` wide; nothing when the data is
// not valid for the type. CODE128 data is already plain (see Code128Data). The bars are drawn only
// when they can fit in `room` dots; the encoding's work is taken from `budget` before it is done
// and the drawing's before it is drawn, and nothing is drawn once the budget fails.
std::optional<Barcode> RenderBarcode(BarcodeType type, std::string_view data, int module_dots,
                                     int height_dots, int room, PreviewBudget& budget);

// The plain characters of CODE128 data in the printer's form: it starts with a code set
// selector "{A", "{B" or "{C"; "{S" shifts one character, "{1".."{4" are the function characters
// (left out), "{{" is a brace, and in code set C each byte is a pair of digits (0-99). Nothing
// when the data breaks these rules, as the printer then prints nothing.
std::optional<std::string> Code128Data(std::string_view escpos_data);

}  // namespace tarnwick::ticket_preview
