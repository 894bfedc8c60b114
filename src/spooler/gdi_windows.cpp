// "windows_gdi" on Windows: the document planned as for its PDF and drawn on the printer's
// device context through its driver, at the printer's resolution and on the document's paper.
// The PDF of the same pages is kept for the previews.
// clang-format off
#include "platform/win32.h"
#include <winspool.h>
// clang-format on

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "pdf/pdf.h"
#include "pdf/pdf_pages.h"
#include "pictures/logo.h"
#include "platform/wide_text.h"
#include "spooler/driver_document.h"
#include "spooler/gdi_drawing.h"
#include "spooler/gdi_paint.h"
#include "spooler/gdi_paper.h"
#include "spooler/logo_source.h"
#include "spooler/system_queue.h"
#include "spooler/windows_spool.h"

namespace tarnwick::spooler {
namespace {

// A context made by CreateDCW is given back with DeleteDC; ReleaseDC is for those from GetDC.
struct DCDelete {
  void operator()(HDC dc) const { ::DeleteDC(dc); }
};

void SetPaper(DEVMODEW& mode, const PaperSize& size) {
  // dmFields tells the driver which members to read, so a member set below counts only with its
  // flag here.
  mode.dmFields |= DM_PAPERSIZE | DM_PAPERWIDTH | DM_PAPERLENGTH | DM_COPIES | DM_ORIENTATION;
  mode.dmPaperSize = 0;  // the size is the width and length below
  mode.dmPaperWidth = size.width_tenth_mm;
  mode.dmPaperLength = size.length_tenth_mm;
  mode.dmCopies = kDriverJobCopies;
  mode.dmOrientation = DMORIENT_PORTRAIT;
}

// The printer's own settings with the page's paper, as its driver accepts them.
class PrinterMode {
 public:
  // Reads the printer's settings in two steps: DocumentPropertiesW without buffers returns the
  // size in bytes, and a second call fills a buffer of that size. The size has to be asked for
  // because a driver may keep data of its own behind the DEVMODEW, which sizeof would not count.
  static Result<PrinterMode> Open(const std::string& printer_name) {
    PrinterMode m;
    m.name_ = platform::Widen(printer_name);
    HANDLE h = nullptr;
    if (!::OpenPrinterW(m.name_.data(), &h, nullptr)) {
      return std::unexpected(LastWindowsPrintError(printer_name, "OpenPrinter"));
    }
    // From here on `m` holds the handle, so the error returns below need no cleanup of their own.
    m.printer_.reset(h);
    const LONG size = ::DocumentPropertiesW(nullptr, h, m.name_.data(), nullptr, nullptr, 0);
    if (size <= 0)
      return std::unexpected(LastWindowsPrintError(printer_name, "DocumentProperties"));
    m.base_.resize(static_cast<std::size_t>(size));
    m.merged_.resize(static_cast<std::size_t>(size));
    if (::DocumentPropertiesW(nullptr, h, m.name_.data(), m.Base(), nullptr, DM_OUT_BUFFER) !=
        IDOK) {
      return std::unexpected(LastWindowsPrintError(printer_name, "DocumentProperties"));
    }
    return m;
  }

  // The settings for `size`; the driver may round it to a size it knows.
  DEVMODEW* For(const PaperSize& size) {
    // base_ is changed in place, but SetPaper writes the same fields each time, so one page's size
    // does not carry over to the next. The pointer returned below leads into this object's buffers
    // and its contents change with the next call.
    SetPaper(*Base(), size);
    if (::DocumentPropertiesW(nullptr, printer_.get(), name_.data(), Merged(), Base(),
                              DM_IN_BUFFER | DM_OUT_BUFFER) != IDOK) {
      return Base();  // a driver that will not merge gets the fields as set
    }
    return Merged();
  }

  const std::wstring& Name() const { return name_; }

 private:
  // Worked out at each call instead of stored, so it stays right after the object is moved out of
  // Open.
  DEVMODEW* Base() { return reinterpret_cast<DEVMODEW*>(base_.data()); }
  DEVMODEW* Merged() { return reinterpret_cast<DEVMODEW*>(merged_.data()); }

  std::wstring name_;
  PrinterHandle printer_;
  std::vector<std::byte> base_, merged_;
};

DeviceGeometry GeometryOf(HDC dc) {
  return {::GetDeviceCaps(dc, LOGPIXELSX), ::GetDeviceCaps(dc, LOGPIXELSY),
          ::GetDeviceCaps(dc, PHYSICALOFFSETX), ::GetDeviceCaps(dc, PHYSICALOFFSETY)};
}

// Needs a document already opened by StartDocW, which the caller ends or aborts, and one entry in
// `sizes` for each page.
Result<void> DrawPages(HDC dc, PrinterMode& mode, const std::string& printer_name,
                       const pdf::PlannedDocument& planned, const std::vector<PaperSize>& sizes) {
  DeviceGeometry device = GeometryOf(dc);
  for (std::size_t i = 0; i < planned.pages.size(); ++i) {
    // The first page's paper was set when the context was created, so a reset is needed only where
    // the size changes. It happens before StartPage because ResetDCW is not allowed inside a page.
    // Pages 1200, 1200 and 900 tenths long on the same width reset once, before the third.
    if (i > 0 && sizes[i] != sizes[i - 1]) {
      if (!::ResetDCW(dc, mode.For(sizes[i]))) {
        return std::unexpected(LastWindowsPrintError(printer_name, "ResetDC"));
      }
      // New settings can change the resolution and the printable area, and the page is scaled with
      // these numbers.
      device = GeometryOf(dc);
    }
    if (::StartPage(dc) <= 0)
      return std::unexpected(LastWindowsPrintError(printer_name, "StartPage"));
    // Each page gets a fresh Painter, so no drawing mode has to survive the step from one page to
    // the next.
    if (!PaintDeviceOps(dc, DeviceOpsOf(planned.pages[i], device))) {
      return std::unexpected(LastWindowsPrintError(printer_name, "drawing"));
    }
    if (::EndPage(dc) <= 0) return std::unexpected(LastWindowsPrintError(printer_name, "EndPage"));
  }
  return {};
}

Result<void> PrintOnDevice(const std::string& printer_name, std::string_view job_name,
                           const pdf::PlannedDocument& planned,
                           const std::vector<PaperSize>& sizes) {
  // Without pages there is no sizes[0] to create the context with; nothing is sent and the result
  // is a success.
  if (planned.pages.empty()) return {};
  Result<PrinterMode> mode = PrinterMode::Open(printer_name);
  if (!mode) return std::unexpected(std::move(mode.error()));
  // Declared after `mode`, so the context is deleted first on each way out.
  const std::unique_ptr<HDC__, DCDelete> dc(
      ::CreateDCW(L"WINSPOOL", mode->Name().c_str(), nullptr, mode->For(sizes[0])));
  if (!dc) return std::unexpected(LastWindowsPrintError(printer_name, "CreateDC"));

  // DOCINFOW holds only a pointer to the name, so the widened string needs a variable that lives
  // through StartDocW.
  const std::wstring doc_name = platform::Widen(DriverDocName(job_name));
  DOCINFOW doc{};
  doc.cbSize = sizeof doc;
  doc.lpszDocName = doc_name.c_str();
  if (::StartDocW(dc.get(), &doc) <= 0) {
    return std::unexpected(LastWindowsPrintError(printer_name, "StartDoc"));
  }
  // The error is complete before AbortDoc runs, so aborting cannot change what is reported.
  if (Result<void> drawn = DrawPages(dc.get(), *mode, printer_name, planned, sizes); !drawn) {
    ::AbortDoc(dc.get());  // no half document reaches the paper
    return drawn;
  }
  if (::EndDoc(dc.get()) <= 0)
    return std::unexpected(LastWindowsPrintError(printer_name, "EndDoc"));
  return {};
}

class GDIDocumentSpooler final : public Spooler {
 public:
  // The fetch can be replaced on construction; NewSystemDocumentSpooler leaves it at the default.
  explicit GDIDocumentSpooler(std::string printer_name, LogoFetch fetch = pictures::FetchLogoBitmap)
      : printer_name_(std::move(printer_name)), fetch_(std::move(fetch)) {}

  // "Windows Driver (<printer>)".
  std::string Name() const override { return "Windows Driver (" + printer_name_ + ")"; }
  PrinterTarget Target() const override { return QueueTarget(printer_name_); }
  PrintOutcome Print(const PrintJob& job) override {
    // The callback is the step particular to this output: it prints the document and gives back
    // its PDF.
    return PrintDriverDocument(job, [&](std::string_view job_name, const auto& doc) {
      return WriteDocument(job_name, doc);
    });
  }

 private:
  // Plans the document once for the printer and its PDF; returns the PDF.
  Result<std::string> WriteDocument(std::string_view job_name,
                                    const document::NormalizedDocument& doc) const {
    const pictures::LogoContext logos = LogoBudgetFromNow();
    Result<pdf::PlannedDocument> planned = pdf::PlanPDFPages(doc, LogoPictures(fetch_, logos));
    if (!planned) return Wrap("PDF render failed: ", planned.error());
    // Made from the same plan as the printed pages, so both have the same layout. It is returned
    // only when printing succeeds; otherwise the caller gets the printing error instead.
    std::string pdf = pdf::RenderPagesToPdf(planned->pages, planned->geometry);
    Result<void> printed =
        PrintOnDevice(printer_name_, job_name, *planned, PagePaperSizes(*planned, doc.Paper()));
    if (!printed) return std::unexpected(std::move(printed.error()));
    return pdf;
  }

  std::string printer_name_;
  LogoFetch fetch_;
};

}  // namespace

// Opens nothing yet: the printer is first looked up in PrintOnDevice, so a wrong name shows up
// when a document is printed.
std::unique_ptr<Spooler> NewSystemDocumentSpooler(std::string printer_name) {
  return std::make_unique<GDIDocumentSpooler>(std::move(printer_name));
}

}  // namespace tarnwick::spooler
