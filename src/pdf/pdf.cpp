/*
 * Turns a normalized document into a PDF in two steps: PlanPDFPages converts the paper size to
 * dots and has the planner lay out the pages, then RenderPDF hands those pages and their geometry
 * to RenderPagesToPdf. A planning error is returned as it is, before any PDF bytes are made.
 */
#include "pdf/pdf.h"

#include <utility>

#include "layout/measure.h"
#include "layout/planner.h"
#include "pdf/pdf_pages.h"

namespace tarnwick::pdf {

using document::NormalizedDocument;
using document::PaperSettings;
using layout::DefaultMeasurer;
using layout::DocumentLimits;
using layout::MmToPx;
using layout::Page;
using layout::PaperFeed;
using layout::PictureSource;
using layout::PlanDocument;

namespace {

// Roll paper is planned as one tall page; each page is later cut to its content.
constexpr std::int64_t kRollPlanningHeightMM = 900;

}  // namespace

Result<PlannedDocument> PlanPDFPages(const NormalizedDocument& doc, const PictureSource& pictures,
                                     const DocumentLimits& limits) {
  const PaperSettings& paper = doc.Paper();
  PDFPageGeometry geo;
  geo.width_px = MmToPx(paper.paper_width_mm, kPdfDPI);
  // A paper height of zero or less means roll paper. The planning height then only gives the
  // planner room: RenderPagesToPdf reads height_px for fixed pages alone and measures roll pages
  // by their commands.
  geo.continuous = paper.paper_height_mm <= 0;
  geo.height_px = MmToPx(geo.continuous ? kRollPlanningHeightMM : paper.paper_height_mm, kPdfDPI);
  geo.margin_mm = paper.margin_mm;

  Result<std::vector<Page>> pages =
      PlanDocument(kPdfDPI, kPdfDPI, geo.width_px, geo.height_px,
                   geo.continuous ? PaperFeed::Continuous : PaperFeed::Pages, DefaultMeasurer(),
                   pictures, doc, limits);
  if (!pages) return std::unexpected(pages.error());
  return PlannedDocument{std::move(*pages), geo};
}

Result<std::string> RenderPDF(const NormalizedDocument& doc, const PictureSource& pictures,
                              const DocumentLimits& limits) {
  Result<PlannedDocument> planned = PlanPDFPages(doc, pictures, limits);
  if (!planned) return std::unexpected(planned.error());
  return RenderPagesToPdf(planned->pages, planned->geometry);
}

}  // namespace tarnwick::pdf
