// Print previews of raw receipt jobs: the ESC/POS bytes rendered as the receipt printer would
// print them, white paper and black dots, as long as the content, as a PNG file.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "escpos/receipt_printer.h"
#include "ticket_preview/budget.h"
#include "ticket_preview/fonts.h"
#include "ticket_preview/mono_bitmap.h"

namespace tarnwick::ticket_preview {

using escpos::DotsForPaperWidth;
using escpos::kDots58mm;
using escpos::kDots80mm;
// Longest roll drawn (about 2.5 m); longer content ends in a cut mark.
inline constexpr int kMaxTicketHeight = 20000;
inline constexpr int kMaxDotsWide = 4096;

// The printed roll, without limits; never fails (bytes that make no sense print nothing).
MonoBitmap RenderTicket(std::string_view escpos, int dots_wide, const Fonts& fonts);

// The printed roll as a PNG file, drawn within `budget`. Fails for a width outside
// 1..kMaxDotsWide, with the budget's failure when it runs out ("preview too large: ...", kind
// TooLarge) or is cancelled, and when the PNG cannot be written.
Result<std::string> RenderTicketPNG(std::string_view escpos, int dots_wide, const Fonts& fonts,
                                    PreviewBudget& budget);
// The same within kPreviewLimits.
Result<std::string> RenderTicketPNG(std::string_view escpos, int dots_wide, const Fonts& fonts);

}  // namespace tarnwick::ticket_preview
