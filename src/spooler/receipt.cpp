/*
 * Turns a print job into the bytes a raw output writes. PrintReceipt passes a job's own bytes
 * straight to `write`; otherwise it builds the document and has LayoutTicket plan it, measure all
 * its pages and only then draw them. Each page becomes one ticket with its own start and cut. A
 * failure at any step ends up in the outcome's status.
 */
#include "spooler/receipt.h"

#include <fmt/format.h>

#include <algorithm>

#include "escpos/escpos.h"
#include "escpos/raster.h"
#include "escpos/receipt_printer.h"
#include "layout/planner.h"
#include "layout/raster.h"
#include "spooler/receipt_faces.h"

namespace tarnwick::spooler {
namespace {

// Roll paper is planned as one tall page and each ticket cut to its content.
constexpr std::int64_t kRollPlanningHeightMM = 900;

}  // namespace

// The planning height of 900 mm is about 7,193 dots at 203 dpi. It is room to plan in, not paper
// used, since LayoutTicket stops at each page's content.
Result<std::vector<layout::Page>> PlanTicket(const document::NormalizedDocument& doc,
                                             const layout::TextFaces& faces,
                                             const layout::PictureSource& pictures,
                                             const layout::DocumentLimits& limits) {
  using escpos::kReceiptDPI;
  const int width = escpos::DotsForPaperWidth(doc.Paper().paper_width_mm);
  return layout::PlanDocument(kReceiptDPI, kReceiptDPI, width,
                              layout::MmToPx(kRollPlanningHeightMM, kReceiptDPI),
                              layout::PaperFeed::Continuous, faces, pictures, doc, limits);
}

Result<std::string> LayoutTicket(const document::NormalizedDocument& doc,
                                 const layout::TextFaces& faces,
                                 const layout::PictureSource& pictures,
                                 const layout::DocumentLimits& limits) {
  Result<std::vector<layout::Page>> pages = PlanTicket(doc, faces, pictures, limits);
  if (!pages) return std::unexpected(pages.error());
  // Must be derived as in PlanTicket, or the raster would not match the width the pages were
  // planned for.
  const int width = escpos::DotsForPaperWidth(doc.Paper().paper_width_mm);
  const std::int64_t margin = layout::MmToPx(doc.Paper().margin_mm, escpos::kReceiptDPI);
  // Summed over all pages before the first raster is made, so an oversized job costs no drawing.
  // Exactly kMaxTicketRows still passes.
  std::int64_t total_rows = 0;
  for (const layout::Page& page : *pages) {
    total_rows += layout::PageBottom(page) + margin;
    if (total_rows > kMaxTicketRows) {
      return Fail(ErrorKind::TooLarge,
                  fmt::format("document too large: tickets longer than {} dots", kMaxTicketRows));
    }
  }
  std::string out;
  for (const layout::Page& page : *pages) {
    const std::int64_t rows = layout::PageBottom(page) + margin;
    escpos::AppendTicketStart(out);
    layout::PageRaster raster(page, width, faces);
    for (std::int64_t top = 0; top < rows; top += escpos::kMaxBandRows) {
      // The last band takes just the rows left, so the ticket ends at its content and margin.
      const int band = static_cast<int>(std::min<std::int64_t>(escpos::kMaxBandRows, rows - top));
      out += escpos::RasterBands(raster.Rows(top, band));
    }
    escpos::AppendFeedAndCut(out);
  }
  return out;
}

PrintOutcome PrintReceipt(const PrintJob& job, const ReceiptLayout& receipt,
                          const std::function<Result<void>(std::string_view payload)>& write) {
  // A job with neither form also goes this way, so the document branch can call job.document()
  // without a check.
  if (job.bytes || !job.document) {
    std::string payload = job.Bytes();
    Result<void> written = write(payload);
    // The payload is moved only after `write` has returned, because `write` works on a view of it.
    return BytesOutcome(std::move(written), std::move(payload));
  }
  PrintOutcome out{.form = PrintForm::Bytes, .status = {}, .sent = {}, .document = job.document()};
  // The budget starts after the document is built, so building it uses up no logo time. The
  // context is a local because the picture source refers to it throughout the layout.
  const pictures::LogoContext logos = LogoBudgetFromNow();
  const layout::TextFaces& faces = receipt.faces ? *receipt.faces : SystemReceiptFaces();
  Result<std::string> ticket =
      LayoutTicket(*out.document, faces, LogoPictures(receipt.fetch, logos));
  if (!ticket) {
    out.status = Wrap("ticket layout failed: ", ticket.error());
    return out;
  }
  out.status = write(*ticket);
  // `sent` is filled only when the write succeeded; on failure the outcome still carries the
  // document.
  if (out.status) out.sent = std::move(*ticket);
  return out;
}

}  // namespace tarnwick::spooler
