#include "gdi/pdf.h"

#include <utility>

#include "gdi/measure.h"
#include "gdi/pdf_pages.h"
#include "gdi/planner.h"

namespace tarnwick::gdi {
namespace {

constexpr std::int64_t kDPI = 203;
// Roll paper is planned as one tall page; each page is later cut to its content.
constexpr std::int64_t kRollPlanningHeightMM = 900;

}  // namespace

Result<std::string> RenderPDF(const Document& doc, const PictureSource& pictures) {
  Document norm = Normalize(doc);
  PDFPageGeometry geo;
  geo.WidthPx = mmToPx(norm.PaperWidthMM, kDPI);
  geo.Continuous = norm.PaperHeightMM <= 0;
  geo.HeightPx = mmToPx(geo.Continuous ? kRollPlanningHeightMM : norm.PaperHeightMM, kDPI);
  geo.MarginMM = norm.MarginMM;

  const std::vector<Page> pages = PlanDocument(
      kDPI, kDPI, geo.WidthPx, geo.HeightPx,
      geo.Continuous ? PaperFeed::Continuous : PaperFeed::Pages, defaultMeasurer(), pictures,
      std::move(norm));  // the planner normalises again (a no-op) but needs no copy of its own
  return renderPagesToPDF(pages, geo);
}

}  // namespace tarnwick::gdi
