// The paper a driver job asks the Windows printer for, page by page (DEVMODE's paper width and
// length in tenths of a millimetre, and its copies): the document's paper, each roll-paper page
// as tall as the PDF shows it. Every copy of the document is already among the pages, so the
// printer makes one copy of the job whatever its own default is.
#pragma once

#include <cstdint>
#include <vector>

#include "document/document.h"
#include "pdf/pdf.h"

namespace tarnwick::spooler {

inline constexpr std::int16_t kDriverJobCopies = 1;

struct PaperSize {
  std::int16_t width_tenth_mm = 0;
  std::int16_t length_tenth_mm = 0;

  bool operator==(const PaperSize&) const = default;
};

// One size per planned page, in their order; sizes beyond what DEVMODE holds are cut to it.
std::vector<PaperSize> PagePaperSizes(const pdf::PlannedDocument& planned,
                                      const document::PaperSettings& paper);

}  // namespace tarnwick::spooler
