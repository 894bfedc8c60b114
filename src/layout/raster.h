// Planned pages drawn as dots, for printers that print pictures rather than PDF: black commands
// set dots, inverted text clears them out of its band, pictures are scaled to their box and
// dithered. Pure: glyphs come from the TextFaces, nothing else is read.
#pragma once

#include <cstdint>
#include <vector>

#include "images/bitmap.h"
#include "layout/page.h"
#include "layout/text_faces.h"

namespace tarnwick::layout {

// The lowest row below any command of the page (0 for an empty page).
std::int64_t PageBottom(const Page& page);

// Draws a page band by band, from the top down, so a long ticket never needs all its rows at
// once. The page and the faces must outlive the drawer.
class PageRaster {
 public:
  PageRaster(const Page& page, int width, const TextFaces& faces);

  // Rows [top, top + rows) of the page, `width` dots wide. Each call must start at or below the
  // previous one's top.
  images::MonoBitmap Rows(std::int64_t top, int rows);

 private:
  const Page& page_;
  int width_;
  const TextFaces& faces_;
  std::vector<std::size_t> by_top_;  // command indices, topmost first
  std::size_t next_ = 0;             // first of by_top_ not yet active
  std::vector<std::size_t> active_;  // commands that may reach the current band, in paint order
};

// The whole page, `height` rows tall.
images::MonoBitmap DrawPage(const Page& page, int width, int height, const TextFaces& faces);

}  // namespace tarnwick::layout
