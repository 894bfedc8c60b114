// What a receipt printer prints for a job: the job's bytes when it has them, otherwise its print
// document drawn as pictures at the printer's dots (the same planner as driver mode, the text in
// the PDF's faces) and sent as ESC/POS raster bands, each copy a ticket of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "document/document.h"
#include "layout/budget.h"
#include "layout/page.h"
#include "layout/text_faces.h"
#include "spooler/logo_source.h"
#include "spooler/spooler.h"

namespace tarnwick::spooler {

// A job whose tickets together are longer than this (25 m of paper) is refused before any of
// them is drawn, so no document makes the bytes of thousands of metres.
inline constexpr std::int64_t kMaxTicketRows = 200'000;

// The document planned on roll paper as wide as the printer prints it (576 dots for 80 mm
// paper, 384 for 58 mm), at 203 dpi.
Result<std::vector<layout::Page>> PlanTicket(
    const document::NormalizedDocument& doc, const layout::TextFaces& faces,
    const layout::PictureSource& pictures,
    const layout::DocumentLimits& limits = layout::kDocumentLimits);

// The ESC/POS bytes of the planned document: per copy ESC @, its picture in GS v 0 bands as
// tall as its content and margin, three line feeds and a cut. Errors: the planner's, or
// "document too large: tickets longer than 200000 dots".
Result<std::string> LayoutTicket(const document::NormalizedDocument& doc,
                                 const layout::TextFaces& faces,
                                 const layout::PictureSource& pictures,
                                 const layout::DocumentLimits& limits = layout::kDocumentLimits);

// What a raw output draws documents with; unset members mean the system's faces and logos.
struct ReceiptLayout {
  const layout::TextFaces* faces = nullptr;
  LogoFetch fetch = pictures::FetchLogoBitmap;
};

// Prints the job on a raw output through `write`: its bytes when it has them, else its document
// laid out as a picture ticket (the outcome then carries the document); a layout that fails is
// "ticket layout failed: %w" and nothing is written.
PrintOutcome PrintReceipt(const PrintJob& job, const ReceiptLayout& receipt,
                          const std::function<Result<void>(std::string_view payload)>& write);

}  // namespace tarnwick::spooler
