// The page planner: lays a print document out into pages of drawing commands in device dots,
// breaks pages on fixed-height paper, numbers them, and repeats all of it once per copy. It knows
// nothing of PDF; it measures text through a TextMeasurer and gets pictures from its caller.
#pragma once

#include <cstdint>
#include <vector>

#include "base/error.h"
#include "document/document.h"
#include "layout/budget.h"
#include "layout/copy_layout.h"
#include "layout/font.h"
#include "layout/page.h"

namespace tarnwick::layout {

// Plans every copy of `doc`. Resolutions below 1 mean 203 (dpi_y: dpi_x); a
// page width below 1 means the paper width, a page height below 1 the paper height (297 mm when
// the document has none). An empty `pictures` skips every image. Every copy yields at least one
// page; the only failure is a document beyond `limits` ("document too large: ...").
Result<std::vector<Page>> PlanDocument(std::int64_t dpi_x, std::int64_t dpi_y,
                                       std::int64_t page_width, std::int64_t page_height,
                                       PaperFeed feed, const TextMeasurer& measurer,
                                       const PictureSource& pictures,
                                       const document::NormalizedDocument& doc,
                                       const DocumentLimits& limits = kDocumentLimits);

}  // namespace tarnwick::layout
