/*
 * Renders a document to PDF bytes in two stages: the planner lays it out as pages in dots, then
 * the page writer turns those into PDF objects. The normalised paper settings give both stages one
 * geometry. A planning error is returned as it is, and no PDF is then written.
 */
#include "gdi/pdf.h"

#include "gdi/measure.h"
#include "gdi/pdf_pages.h"
#include "gdi/planner.h"

namespace tarnwick::gdi {
namespace {

// Must equal the resolution pdf_pages.cpp uses for margins, or roll pages would be cut at the
// wrong height.
constexpr std::int64_t kDPI = 203;
// Roll paper is planned as one tall page; each page is later cut to its content.
constexpr std::int64_t kRollPlanningHeightMM = 900;

}  // namespace

Result<std::string> RenderPDF(const Document& doc, const PictureSource& pictures,
                              const DocumentLimits& limits) {
  const Document paper = NormalizePaper(doc);
  PDFPageGeometry geo;
  geo.WidthPx = mmToPx(paper.PaperWidthMM, kDPI);
  geo.Continuous = paper.PaperHeightMM <= 0;
  geo.HeightPx = mmToPx(geo.Continuous ? kRollPlanningHeightMM : paper.PaperHeightMM, kDPI);
  geo.MarginMM = paper.MarginMM;

  Result<std::vector<Page>> pages =
      PlanDocument(kDPI, kDPI, geo.WidthPx, geo.HeightPx,
                   geo.Continuous ? PaperFeed::Continuous : PaperFeed::Pages, defaultMeasurer(),
                   pictures, doc, limits);
  if (!pages) return std::unexpected(pages.error());
  return renderPagesToPDF(*pages, geo);
}

}  // namespace tarnwick::gdi
