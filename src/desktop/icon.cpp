/*
 * Rasterises the 64-unit design by averaging 16 samples for each pixel, and can pass the result on
 * as a PNG. Colours are weighted by alpha while summed and divided by the total weight afterwards,
 * so a pixel on an edge keeps the shape's colour and only its alpha fades.
 */
#include "desktop/icon.h"

#include "desktop/icon_shapes.h"
#include "images/png_writer.h"

namespace tarnwick::desktop {
namespace {

constexpr int kMinSize = 16;
constexpr int kFallbackSize = 32;
constexpr double kDesignUnits = 64;
constexpr int kGrid = 4;  // 4×4 samples per pixel
constexpr double kMinCoverage = 0.001;

int EffectiveSize(int size) { return size < kMinSize ? kFallbackSize : size; }

}  // namespace

std::vector<std::uint8_t> RenderIconRgba(int size) {
  size = EffectiveSize(size);
  std::vector<std::uint8_t> px(std::size_t(size) * std::size_t(size) * 4, 0);
  const double scale = kDesignUnits / size;
  constexpr double kStep = 1.0 / kGrid;
  constexpr double kSamples = kGrid * kGrid;
  std::size_t i = 0;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x, i += 4) {
      double sr = 0, sg = 0, sb = 0, sw = 0;
      for (int k = 0; k < kGrid; ++k) {
        // Samples sit at the centres of the grid's cells: at size 32 the scale is 2, and pixel 0
        // is sampled at 0.25, 0.75, 1.25 and 1.75.
        const double dy = (y + (k + 0.5) * kStep) * scale;
        for (int l = 0; l < kGrid; ++l) {
          const double dx = (x + (l + 0.5) * kStep) * scale;
          const RGBA c = SampleLogoPixel(dx, dy);
          const double w = c.a / 255.0;
          sr += c.r * w;
          sg += c.g * w;
          sb += c.b * w;
          sw += w;
        }
      }
      const double coverage = sw / kSamples;
      // This also keeps a zero sw out of the divisions below.
      if (coverage <= kMinCoverage) continue;  // stays (0, 0, 0, 0)
      px[i] = ClampByte(sr / sw);
      px[i + 1] = ClampByte(sg / sw);
      px[i + 2] = ClampByte(sb / sw);
      px[i + 3] = ClampByte(coverage * 255);
    }
  }
  return px;
}

std::string RenderIconPNG(int size) {
  // Must match the side RenderIconRgba picks for itself: 10 becomes 32 in both.
  const auto side = static_cast<std::uint32_t>(EffectiveSize(size));
  return images::EncodeRgbaPNG(RenderIconRgba(size), side, side);
}

}  // namespace tarnwick::desktop
