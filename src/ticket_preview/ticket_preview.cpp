#include "ticket_preview/ticket_preview.h"

#include <algorithm>

#include "images/png_writer.h"
#include "ticket_preview/interpreter.h"

namespace tarnwick::ticket_preview {
MonoBitmap RenderTicket(std::string_view escpos, int dots_wide, const Fonts& fonts) {
  return Interpret(escpos, std::clamp(dots_wide, 1, kMaxDotsWide), kMaxTicketHeight, fonts);
}

Result<std::string> RenderTicketPNG(std::string_view escpos, int dots_wide, const Fonts& fonts) {
  if (dots_wide < 1 || dots_wide > kMaxDotsWide) {
    return Fail(ErrorKind::Invalid, "ticket preview failed: paper width " +
                                        std::to_string(dots_wide) + " dots is outside 1.." +
                                        std::to_string(kMaxDotsWide));
  }
  auto png = images::EncodeMonoPNG(RenderTicket(escpos, dots_wide, fonts));
  if (!png) return Wrap("ticket preview failed: ", png.error());
  return png;
}

}  // namespace tarnwick::ticket_preview
