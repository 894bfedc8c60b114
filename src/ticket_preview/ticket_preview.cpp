/*
 * Runs ESC/POS bytes through Interpret to get a roll, and for the PNG forms packs that roll into a
 * file. Interpret returns a bare picture, so a spent budget is reported from the budget object and
 * not from the roll.
 */
#include "ticket_preview/ticket_preview.h"

#include <algorithm>

#include "images/png_writer.h"
#include "ticket_preview/interpreter.h"

namespace tarnwick::ticket_preview {
MonoBitmap RenderTicket(std::string_view escpos, int dots_wide, const Fonts& fonts) {
  // Widths out of range are pulled in here (0 becomes 1, 5000 becomes 4096), whereas the PNG form
  // refuses them.
  return Interpret(escpos, std::clamp(dots_wide, 1, kMaxDotsWide), kMaxTicketHeight, fonts);
}

Result<std::string> RenderTicketPNG(std::string_view escpos, int dots_wide, const Fonts& fonts,
                                    PreviewBudget& budget) {
  if (dots_wide < 1 || dots_wide > kMaxDotsWide) {
    return Fail(ErrorKind::Invalid, "ticket preview failed: paper width " +
                                        std::to_string(dots_wide) + " dots is outside 1.." +
                                        std::to_string(kMaxDotsWide));
  }
  const MonoBitmap roll = Interpret(escpos, dots_wide, kMaxTicketHeight, fonts, budget);
  // Each dot is read once more to be packed and compressed.
  if (!budget.Take(static_cast<std::int64_t>(roll.dots.size()))) {
    return std::unexpected(budget.Failure());
  }
  auto png = images::EncodeMonoPNG(roll);
  if (!png) return Wrap("ticket preview failed: ", png.error());
  return png;
}

Result<std::string> RenderTicketPNG(std::string_view escpos, int dots_wide, const Fonts& fonts) {
  // A new budget for each call, so one preview's work does not count against the next.
  PreviewBudget budget(kPreviewLimits);
  return RenderTicketPNG(escpos, dots_wide, fonts, budget);
}

}  // namespace tarnwick::ticket_preview
