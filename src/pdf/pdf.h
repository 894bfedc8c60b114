// Driver-mode rendering: one print document into a complete PDF 1.4 file in memory, laid out at
// 203 dpi with the standard fonts Helvetica, Helvetica-Bold and Courier and grey-level logos.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "document/document.h"
#include "layout/budget.h"
#include "layout/page.h"
#include "pdf/pdf_pages.h"

namespace tarnwick::pdf {

// A document planned as its PDF shows it: the pages at 203 dpi and their paper.
struct PlannedDocument {
  std::vector<layout::Page> pages;
  PDFPageGeometry geometry;
};

// Plans `doc` as RenderPDF does, for an output that paints the same pages elsewhere too.
Result<PlannedDocument> PlanPDFPages(
    const document::NormalizedDocument& doc, const layout::PictureSource& pictures,
    const layout::DocumentLimits& limits = layout::kDocumentLimits);

// Plans `doc` (the planner calls `pictures` once per image operation) and writes the file. Fails
// only for a document beyond `limits` ("document too large: ..."), before its file is written.
Result<std::string> RenderPDF(const document::NormalizedDocument& doc,
                              const layout::PictureSource& pictures,
                              const layout::DocumentLimits& limits = layout::kDocumentLimits);

}  // namespace tarnwick::pdf
