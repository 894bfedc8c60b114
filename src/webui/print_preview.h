// What GET /api/prints/<id>/preview answers: a driver print's PDF as the queue got it, or a raw
// print's receipt drawn as the printer would print it, drawn on the first request and then kept
// with the print.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "poller/print_log.h"
#include "ticket_preview/fonts.h"

namespace tarnwick::webui {

// The pattern preview paths are routed by.
inline constexpr std::string_view kPreviewRoute = "/api/prints/<id>/preview";

struct PrintPreview {
  std::string_view content_type;  // "application/pdf" or "image/png"
  std::shared_ptr<const std::string> body;
};

// Whether the path reads "/api/prints/<segment>/preview" with one non-empty segment.
bool IsPreviewPath(std::string_view path);
// The print id of a preview path: plain decimal digits for a number from 1; nothing otherwise.
std::optional<std::int64_t> PreviewID(std::string_view path);

// Nothing when the log does not keep print `id` (any more); an error when the receipt cannot
// be drawn.
Result<std::optional<PrintPreview>> PreviewOf(poller::PrintLog& log, std::int64_t id,
                                              const ticket_preview::Fonts& fonts);

}  // namespace tarnwick::webui
