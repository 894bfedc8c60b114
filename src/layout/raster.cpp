/*
 * Turns a page's draw commands into black and white dots, one horizontal band at a time.
 * PageRaster orders the commands by their top edge once, and each call to Rows then picks up those
 * that begin above the band's end, drops those that ended before it, and paints the rest in page
 * order. Draw breaks a command into glyphs, a picture or filled rectangles, and Band clips these
 * to its rows. Positions stay in page coordinates until a dot is written, which is why separate
 * bands join without seams.
 */
#include "layout/raster.h"

#include <algorithm>

#include "layout/filled_rects.h"

namespace tarnwick::layout {
namespace {

// Bayer's 8 x 8 ordered-dither matrix: grey pictures keep their tones on a printer that only
// knows black and white, and equal inputs always give equal dots.
constexpr std::uint8_t kBayer[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21},
};

// Glyphs may reach a little above and below their line box (accents, descenders).
std::int64_t TextOverhang(const DrawCmd& cmd) {
  // A 20-dot line gets 20 / 4 + 1 = 6 extra rows above and below. Glyphs must stay within this
  // margin, or a neighbouring band would leave out their outermost rows.
  return cmd.kind == DrawCmdKind::Text ? std::max<std::int64_t>(cmd.h, 0) / 4 + 1 : 0;
}

std::int64_t Top(const DrawCmd& cmd) { return cmd.y - TextOverhang(cmd); }

std::int64_t Bottom(const DrawCmd& cmd) {
  // Lines carry their size in thickness, not h, and grow downwards from y; even a zero thickness
  // counts as one row.
  if (cmd.kind == DrawCmdKind::Line) return cmd.y + std::max<std::int64_t>(cmd.thickness, 1);
  return cmd.y + std::max<std::int64_t>(cmd.h, 0) + TextOverhang(cmd);
}

// A band of the page: rows [top, top + height) of `dots`.
class Band {
 public:
  Band(images::MonoBitmap& dots, std::int64_t top) : dots_(dots), top_(top) {}

  void Rect(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h, bool black) {
    // Clips to the band. With top 100, a rectangle at y 90 and 30 high covers rows 0 to 19.
    const std::int64_t x0 = std::max<std::int64_t>(x, 0);
    const std::int64_t x1 = std::min<std::int64_t>(x + w, dots_.width);
    const std::int64_t y0 = std::max<std::int64_t>(y - top_, 0);
    const std::int64_t y1 = std::min<std::int64_t>(y + h - top_, dots_.height);
    // std::fill needs an ordered range, so an empty or fully clipped width must stop here. An
    // empty row range simply skips the loop.
    if (x0 >= x1) return;
    for (std::int64_t row = y0; row < y1; ++row) {
      std::uint8_t* line = dots_.Row(static_cast<int>(row));
      std::fill(line + x0, line + x1, black ? std::uint8_t{1} : std::uint8_t{0});
    }
  }

  void Glyph(const images::MonoBitmap& glyph, std::int64_t x, std::int64_t y, bool black) {
    const std::int64_t gy0 = std::max<std::int64_t>(0, top_ - y);
    const std::int64_t gy1 = std::min<std::int64_t>(glyph.height, top_ + dots_.height - y);
    const std::int64_t gx0 = std::max<std::int64_t>(0, -x);
    const std::int64_t gx1 = std::min<std::int64_t>(glyph.width, dots_.width - x);
    for (std::int64_t gy = gy0; gy < gy1; ++gy) {
      const std::uint8_t* src = glyph.Row(static_cast<int>(gy));
      std::uint8_t* dst = dots_.Row(static_cast<int>(y + gy - top_));
      for (std::int64_t gx = gx0; gx < gx1; ++gx) {
        // Blank glyph dots leave what lies beneath, so inverted text clears only its letters out
        // of the band.
        if (src[gx] != 0) dst[x + gx] = black ? 1 : 0;
      }
    }
  }

  // The picture scaled to the box (nearest sample) and dithered.
  void Picture(const images::GreyBitmap& picture, const DrawCmd& cmd) {
    // The size check also keeps the divisions by cmd.h and cmd.w below from dividing by zero.
    if (picture.Empty() || cmd.w < 1 || cmd.h < 1) return;
    const std::int64_t y0 = std::max<std::int64_t>(cmd.y, top_);
    const std::int64_t y1 = std::min<std::int64_t>(cmd.y + cmd.h, top_ + dots_.height);
    const std::int64_t x0 = std::max<std::int64_t>(cmd.x, 0);
    const std::int64_t x1 = std::min<std::int64_t>(cmd.x + cmd.w, dots_.width);
    for (std::int64_t y = y0; y < y1; ++y) {
      const std::int64_t sy = (y - cmd.y) * picture.height / cmd.h;
      const std::uint8_t* src = picture.Row(static_cast<int>(sy));
      std::uint8_t* dst = dots_.Row(static_cast<int>(y - top_));
      for (std::int64_t x = x0; x < x1; ++x) {
        const std::int64_t sx = (x - cmd.x) * picture.width / cmd.w;
        const unsigned grey = src[sx];
        // Thresholds run from 2 to 254, so 0 is always black and 255 never; 128 falls below
        // exactly half of them. Indexing by page position keeps the pattern unbroken across bands.
        const unsigned threshold = kBayer[y & 7][x & 7] * 4u + 2u;
        if (grey < threshold) dst[x] = 1;
      }
    }
  }

 private:
  images::MonoBitmap& dots_;
  std::int64_t top_;
};

void Draw(Band& band, const DrawCmd& cmd, const TextFaces& faces) {
  if (cmd.kind == DrawCmdKind::Text) {
    for (const GlyphDots& g : faces.Glyphs(cmd.text, cmd.font)) {
      if (g.dots) band.Glyph(*g.dots, cmd.x + g.x, cmd.y + g.y, !cmd.invert);
    }
  }
  if (cmd.kind == DrawCmdKind::Bitmap && cmd.bitmap) band.Picture(*cmd.bitmap, cmd);
  // Runs for text too, as underlines come from here.
  for (const DotRect& r : FilledRects(cmd)) band.Rect(r.x, r.y, r.w, r.h, r.black);
}

}  // namespace

std::int64_t PageBottom(const Page& page) {
  std::int64_t bottom = 0;
  // Text counts with its overhang, so the result can lie a few rows below the last inked dot.
  for (const DrawCmd& cmd : page.commands) bottom = std::max(bottom, Bottom(cmd));
  return bottom;
}

PageRaster::PageRaster(const Page& page, int width, const TextFaces& faces)
    : page_(page), width_(std::max(width, 1)), faces_(faces) {
  by_top_.resize(page.commands.size());
  for (std::size_t i = 0; i < by_top_.size(); ++i) by_top_[i] = i;
  std::stable_sort(by_top_.begin(), by_top_.end(), [&](std::size_t a, std::size_t b) {
    return Top(page.commands[a]) < Top(page.commands[b]);
  });
}

images::MonoBitmap PageRaster::Rows(std::int64_t top, int rows) {
  images::MonoBitmap dots(width_, std::max(rows, 0));
  const std::int64_t end = top + dots.height;
  const auto& commands = page_.commands;
  while (next_ < by_top_.size() && Top(commands[by_top_[next_]]) < end) {
    active_.push_back(by_top_[next_++]);
  }
  // Later commands paint over earlier ones, so the band is drawn in the page's order.
  std::sort(active_.begin(), active_.end());
  // Dropping is final, which is why tops may not go backwards. With 100-row bands, a command
  // covering rows 250 to 749 joins at top 200 and leaves at top 800.
  std::erase_if(active_, [&](std::size_t i) { return Bottom(commands[i]) <= top; });
  Band band(dots, top);
  for (std::size_t i : active_) Draw(band, commands[i], faces_);
  return dots;
}

images::MonoBitmap DrawPage(const Page& page, int width, int height, const TextFaces& faces) {
  return PageRaster(page, width, faces).Rows(0, height);
}

}  // namespace tarnwick::layout
