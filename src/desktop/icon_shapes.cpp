/*
 * Computes the icon's colour at a single point. SampleLogoPixel works from back to front:
 * gradient, gloss, rim, two arcs, printer, paper. Each step blends into or replaces the colour so
 * far, so the order of the steps is the stacking order. Shape edges are hard here; smooth edges
 * come from the caller averaging several points per pixel.
 */
#include "desktop/icon_shapes.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tarnwick::desktop {
namespace {

// Palette.
constexpr RGBA kGradientStart{56, 189, 248, 255};
constexpr RGBA kGradientMiddle{37, 99, 235, 255};  // also paper line 1
constexpr RGBA kGradientEnd{30, 27, 75, 255};
constexpr RGBA kWhite{255, 255, 255, 255};  // gloss, rim, printer body, paper top
constexpr RGBA kOuterArc{186, 230, 253, 255};
constexpr std::uint8_t kOuterArcAlpha = 235;
constexpr RGBA kInnerArc{224, 242, 254, 255};
constexpr RGBA kSlot{30, 41, 59, 255};
constexpr RGBA kLight{16, 185, 129, 255};  // also the paper dot
constexpr RGBA kPaperBottom{219, 234, 254, 255};
constexpr RGBA kPaperLine2{96, 165, 250, 255};

constexpr std::uint8_t kRimAlpha = 58;
// The gloss alpha at its brightest point, out of 255.
constexpr double kGlossStrength = 72;
constexpr double kGradientStop = 0.42;

std::uint8_t Mix(std::uint8_t a, std::uint8_t b, double t) {
  return ClampByte(a * (1 - t) + b * t);
}

// The printer with its light and paper slot; false when the point is not on the body.
bool PrinterBody(double x, double y, RGBA& c) {
  if (!InRoundedRect(x, y, 12, 22, 40, 16, 5.5)) return false;
  const double dx = x - 45.5, dy = y - 26.2;
  // 4.41 is 2.1 squared: the light is a disc of radius 2.1.
  if (dx * dx + dy * dy <= 4.41) {
    c = kLight;
  } else if (InRoundedRect(x, y, 17, 29.5, 30, 4.2, 2.1)) {
    c = kSlot;
  } else {
    c = kWhite;
  }
  return true;
}

// The hanging sheet with its wavy lower edge; false when the point is not on it.
bool Paper(double x, double y, RGBA& c) {
  if (x < 20 || x > 44 || y < 31.5) return false;
  // The wave has a period of 6 units, so the 24-unit width holds four waves, and the edge moves
  // between 48.9 and 51.1.
  if (y > 50 + 1.1 * std::sin(std::numbers::pi * (x - 20) / 3)) return false;
  if (InRoundedRect(x, y, 24.5, 36, 15, 2.6, 1.3)) {
    c = kGradientMiddle;
  } else if (InRoundedRect(x, y, 24.5, 41.2, 10.5, 2.6, 1.3)) {
    c = kPaperLine2;
  } else if (InRoundedRect(x, y, 37, 41.2, 2.6, 2.6, 1.3)) {
    c = kLight;
  } else {
    c = LerpColor(kWhite, kPaperBottom, Clamp01((y - 31.5) / 20));
  }
  return true;
}

}  // namespace

double Clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

std::uint8_t ClampByte(double v) {
  // Both ends are handled before the cast, since converting an out-of-range double to an 8-bit
  // integer is undefined.
  if (!(v > 0)) return 0;  // NaN too
  if (v >= 255) return 255;
  return static_cast<std::uint8_t>(std::round(v));  // std::round: halves away from zero
}

RGBA LerpColor(RGBA a, RGBA b, double t) {
  return {Mix(a.r, b.r, t), Mix(a.g, b.g, t), Mix(a.b, b.b, t), Mix(a.a, b.a, t)};
}

RGBA LerpColor3(RGBA a, RGBA b, RGBA c, double t) {
  // t = 0.21 is halfway from a to b; t = 0.42 takes the second branch with 0 and gives exactly b.
  if (t < kGradientStop) return LerpColor(a, b, t / kGradientStop);
  return LerpColor(b, c, (t - kGradientStop) / (1 - kGradientStop));
}

RGBA BlendOver(RGBA base, RGBA colour, std::uint8_t alpha) {
  const double t = alpha / 255.0;
  return {Mix(base.r, colour.r, t), Mix(base.g, colour.g, t), Mix(base.b, colour.b, t), base.a};
}

bool InRoundedRect(double px, double py, double l, double t, double w, double h, double r) {
  if (px < l || px > l + w || py < t || py > t + h) return false;
  const double ax = px - l, ay = py - t;
  // Only the four r-by-r corner squares need the circle test. In the square (2, 2, 60, 60) with r
  // = 16, the point (6.7, 6.7) is 11.3 from the corner centre on both axes: 255.38 <= 256, so
  // inside. For (6.6, 6.6) the sum is 259.92, outside.
  if ((ax >= r && ax <= w - r) || (ay >= r && ay <= h - r)) return true;
  const double cx = ax > w - r ? w - r : r;
  const double cy = ay > h - r ? h - r : r;
  return (ax - cx) * (ax - cx) + (ay - cy) * (ay - cy) <= r * r;
}

bool InRoundedArc(double px, double py, double cx, double cy, double radius, double half, double a0,
                  double a1) {
  // Points farther than `half` from the whole circle cannot be on the arc; this skips the
  // trigonometry for most of the icon.
  const double dx = px - cx, dy = py - cy;
  const double d2 = dx * dx + dy * dy;
  const double outer = radius + half;
  if (d2 > outer * outer) return false;
  // Without the radius > half check, squaring a negative difference would wrongly reject points
  // near the centre of a thick arc.
  if (radius > half && d2 < (radius - half) * (radius - half)) return false;
  double theta = std::atan2(dy, dx);
  // Clamping moves the nearest point to an end of the arc, and measuring the distance to that
  // point gives the round ends. a0 and a1 must lie within atan2's range of −π to π, with a0 <= a1.
  if (theta < a0) theta = a0;
  if (theta > a1) theta = a1;
  const double nx = cx + radius * std::cos(theta);
  const double ny = cy + radius * std::sin(theta);
  const double ex = px - nx, ey = py - ny;
  return ex * ex + ey * ey <= half * half;
}

RGBA SampleLogoPixel(double x, double y) {
  if (!InRoundedRect(x, y, 2, 2, 60, 60, 16)) return {0, 0, 0, 0};

  // Runs along the diagonal: 0 up to x + y = 10, 1 from x + y = 118, and 0.5 at (32, 32).
  const double t = Clamp01(((x - 6) + (y - 4)) / 108);
  RGBA c = LerpColor3(kGradientStart, kGradientMiddle, kGradientEnd, t);

  // The gloss is centred on (14, 9) and reaches zero 44 units away. At 22 units g is 0.5, so the
  // alpha is 0.25 · 72 = 18.
  const double gx = (x - 14) / 44, gy = (y - 9) / 44;
  const double d = std::sqrt(gx * gx + gy * gy);
  const double g = std::max(0.0, 1 - d);
  c = BlendOver(c, kWhite, ClampByte(g * g * kGlossStrength));

  // The inner shape is inset by 1.6 on each side and its radius is smaller by the same 1.6, which
  // keeps the rim equally wide around the corners.
  if (!InRoundedRect(x, y, 3.6, 3.6, 56.8, 56.8, 14.4)) c = BlendOver(c, kWhite, kRimAlpha);
  if (InRoundedArc(x, y, 32, 26, 14.2, 1.35, -2.18, -0.96))
    c = BlendOver(c, kOuterArc, kOuterArcAlpha);
  if (InRoundedArc(x, y, 32, 26, 9.4, 1.35, -2.12, -1.02)) c = BlendOver(c, kInnerArc, 255);

  // The result can be ignored because c is left alone when the point is off the body.
  PrinterBody(x, y, c);
  RGBA sheet;
  if (Paper(x, y, sheet)) return sheet;
  return c;
}

}  // namespace tarnwick::desktop
