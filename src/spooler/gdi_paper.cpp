/*
 * Works out the paper size to ask the printer for, page by page. The width is shared by the whole
 * document; the length is the fixed paper height or, on a roll, the page's own height converted
 * from dots. Tenths then cuts each value to 1 to 32767.
 */
#include "spooler/gdi_paper.h"

#include <algorithm>
#include <limits>

#include "pdf/pdf_pages.h"

namespace tarnwick::spooler {
namespace {

std::int16_t Tenths(std::int64_t tenth_mm) {
  return static_cast<std::int16_t>(
      std::clamp<std::int64_t>(tenth_mm, 1, std::numeric_limits<std::int16_t>::max()));
}

std::int64_t MMToTenths(std::int64_t mm) {
  // Cutting before the multiplication keeps a huge setting from overflowing.
  return std::min<std::int64_t>(mm, std::numeric_limits<std::int16_t>::max()) * 10;
}

// Dots at the PDF's 203 dpi to tenths of a millimetre, rounded to the nearest.
std::int64_t DotsToTenthMM(std::int64_t dots) {
  // 406 dots are two inches: (406 * 254 + 101) / 203 = 508.
  return (dots * 254 + pdf::kPdfDPI / 2) / pdf::kPdfDPI;
}

}  // namespace

std::vector<PaperSize> PagePaperSizes(const pdf::PlannedDocument& planned,
                                      const document::PaperSettings& paper) {
  const std::int16_t width = Tenths(MMToTenths(paper.paper_width_mm));
  std::vector<PaperSize> sizes;
  sizes.reserve(planned.pages.size());
  for (const layout::Page& page : planned.pages) {
    const std::int64_t length =
        planned.geometry.continuous
            ? DotsToTenthMM(pdf::ContinuousPageHeightPx(page, planned.geometry.margin_mm))
            : MMToTenths(paper.paper_height_mm);
    sizes.push_back({width, Tenths(length)});
  }
  return sizes;
}

}  // namespace tarnwick::spooler
