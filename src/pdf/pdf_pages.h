// The PDF back end proper: paints planned pages into content streams, embeds their bitmaps once
// each and writes the whole file. RenderPDF plans a document and hands the pages here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "layout/page.h"

namespace tarnwick::pdf {

// The resolution the PDF's pages are planned at.
inline constexpr std::int64_t kPdfDPI = 203;
// No text is drawn smaller than this, in points.
inline constexpr double kMinFontPt = 5.0;

struct PDFPageGeometry {
  std::int64_t width_px = 0;   // page width in dots at 203 dpi
  std::int64_t height_px = 0;  // fixed page height; ignored when Continuous
  bool continuous = false;     // roll paper: every page is as tall as its own content
  std::int64_t margin_mm = 0;  // the document margin (continuous height rule)
};

// The height in dots of one page on roll paper: its lowest edge (at least 60 dots below the top
// margin) plus the margin and 4 mm more, never below 320 dots.
std::int64_t ContinuousPageHeightPx(const layout::Page& page, std::int64_t margin_mm);

// Dots to points: px x 72 / 203, multiplication first.
inline double PxToPt(std::int64_t px) {
  return static_cast<double>(px) * 72.0 / static_cast<double>(kPdfDPI);
}

// A complete PDF 1.4 file showing `pages` in order; an empty list still yields one blank page.
std::string RenderPagesToPdf(const std::vector<layout::Page>& pages,
                             const PDFPageGeometry& geometry);

}  // namespace tarnwick::pdf
