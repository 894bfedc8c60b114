// The icon's vector design: a colour for any point of the 64-by-64 design space, built from a few
// shape tests and colour blends. RenderIconPNG samples it.
#pragma once

#include <cstdint>

namespace tarnwick::desktop {

// 8-bit red, green, blue and alpha, not premultiplied.
struct RGBA {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
  friend bool operator==(const RGBA&, const RGBA&) = default;
};

// The colour of the design at (x, y), y downwards; transparent outside the rounded square.
RGBA SampleLogoPixel(double x, double y);

// Whether (px, py) lies in the rectangle (l, t, w, h) with corners of radius r, edges included.
bool InRoundedRect(double px, double py, double l, double t, double w, double h, double r);
// Whether (px, py) lies on the arc around (cx, cy) of radius `radius` from angle a0 to a1
// (radians, negative is upwards), stroked `half` to each side with round ends.
bool InRoundedArc(double px, double py, double cx, double cy, double radius, double half, double a0,
                  double a1);

// a·(1 − t) + b·t per channel, alpha included.
RGBA LerpColor(RGBA a, RGBA b, double t);
// Two-stop gradient a → b → c with b at 0.42.
RGBA LerpColor3(RGBA a, RGBA b, RGBA c, double t);
// `colour` laid over `base` at `alpha` (0..255); the base's alpha is kept.
RGBA BlendOver(RGBA base, RGBA colour, std::uint8_t alpha);

double Clamp01(double v);
// 0..255, rounded to nearest with halves away from zero.
std::uint8_t ClampByte(double v);

}  // namespace tarnwick::desktop
