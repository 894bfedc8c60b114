// The ESC/POS interpreter: runs a receipt printer's byte stream (Epson ESC/POS command set, the
// commands a receipt uses) against the paper model and gives the printed roll. Commands it does
// not draw are skipped by their documented lengths; an unknown command byte is ignored; a
// command cut off by the end of the data ends it. It fails only when its budget runs out.
#pragma once

#include <string_view>

#include "ticket_preview/budget.h"
#include "ticket_preview/fonts.h"
#include "ticket_preview/mono_bitmap.h"

namespace tarnwick::ticket_preview {

// The roll printed by `escpos` on paper `dots_wide` dots wide, at most `max_height` dots of
// content long (a roll cut short ends with a dashed mark below the cap).
MonoBitmap Interpret(std::string_view escpos, int dots_wide, int max_height, const Fonts& fonts);
// The same within `budget`: the run stops at the budget's first refusal and gives an empty
// picture then (the budget's Failure says why).
MonoBitmap Interpret(std::string_view escpos, int dots_wide, int max_height, const Fonts& fonts,
                     PreviewBudget& budget);

}  // namespace tarnwick::ticket_preview
