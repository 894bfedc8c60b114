/*
 * Breaks a drawing command down into solid rectangles, chosen by its kind; lines go through
 * AddLine, which also cuts the dashes. Line and outline thickness below 1 is raised to 1, so a
 * stroke does not vanish for want of thickness.
 */
#include "layout/filled_rects.h"

#include <algorithm>
#include <cmath>

#include "layout/font.h"

namespace tarnwick::layout {
namespace {

// The PDF dash pattern (3 pt on, 2 pt off) at 203 dpi.
constexpr std::int64_t kDashOn = 8, kDashOff = 6;

void AddLine(std::vector<DotRect>& out, const DrawCmd& cmd) {
  const std::int64_t t = std::max<std::int64_t>(cmd.thickness, 1);
  const std::int64_t left = std::min(cmd.x, cmd.x2), right = std::max(cmd.x, cmd.x2);
  if (!cmd.dashed) {
    out.push_back({left, cmd.y, right - left, t, true});
    return;
  }
  // A dash starts every 14 dots and the last is cut at the right end: a line from 0 to 30 gives 0
  // to 8, 14 to 22 and 28 to 30.
  for (std::int64_t x = left; x < right; x += kDashOn + kDashOff) {
    out.push_back({x, cmd.y, std::min(kDashOn, right - x), t, true});
  }
}

}  // namespace

std::vector<DotRect> FilledRects(const DrawCmd& cmd) {
  std::vector<DotRect> out;
  switch (cmd.kind) {
    case DrawCmdKind::Text: {
      if (!cmd.font.underline) break;
      const double size = static_cast<double>(cmd.font.height_px);
      // At a font height of 24 the underline starts 23 dots below the top (0.96 × 24 = 23.04) and
      // is 2 thick, as 1.5 rounds up.
      const auto y = cmd.y + std::llround((kBaselineRatio + kUnderlineDrop) * size);
      const std::int64_t thickness = std::max<std::int64_t>(1, std::llround(size / 16.0));
      out.push_back({cmd.x, y, std::max<std::int64_t>(cmd.w, 1), thickness, !cmd.invert});
      break;
    }
    case DrawCmdKind::FillRect:
      out.push_back({cmd.x, cmd.y, cmd.w, cmd.h, true});
      break;
    case DrawCmdKind::StrokeRect: {
      const std::int64_t t = std::max<std::int64_t>(cmd.thickness, 1);
      // The four edges lie inside the box and overlap at the corners.
      out.push_back({cmd.x, cmd.y, cmd.w, t, true});
      out.push_back({cmd.x, cmd.y + cmd.h - t, cmd.w, t, true});
      out.push_back({cmd.x, cmd.y, t, cmd.h, true});
      out.push_back({cmd.x + cmd.w - t, cmd.y, t, cmd.h, true});
      break;
    }
    case DrawCmdKind::Line:
      AddLine(out, cmd);
      break;
    case DrawCmdKind::Bitmap:
      break;
  }
  return out;
}

}  // namespace tarnwick::layout
