/*
 * Recognises preview paths and finds what to answer for a print. IdSegment cuts the id out of the
 * path for both path functions, and PreviewOf then looks the print up, passing on kept bytes or
 * drawing the receipt and handing the picture back to the log for the next request.
 */
#include "webui/print_preview.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "ticket_preview/ticket_preview.h"

namespace tarnwick::webui {
namespace {

constexpr std::string_view kPrefix = "/api/prints/";
constexpr std::string_view kSuffix = "/preview";

std::string_view IdSegment(std::string_view path) {
  if (!path.starts_with(kPrefix) || !path.ends_with(kSuffix)) return {};
  // Prefix (12) and suffix (8) can share a slash: "/api/prints/preview" has 19 characters and
  // passes both tests above, and without this check the length below would wrap around.
  if (path.size() <= kPrefix.size() + kSuffix.size()) return {};
  const std::string_view segment =
      path.substr(kPrefix.size(), path.size() - kPrefix.size() - kSuffix.size());
  return segment.find('/') == std::string_view::npos ? segment : std::string_view{};
}

}  // namespace

bool IsPreviewPath(std::string_view path) { return !IdSegment(path).empty(); }

std::optional<std::int64_t> PreviewID(std::string_view path) {
  const std::string_view digits = IdSegment(path);
  if (digits.empty() || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  std::int64_t id = 0;
  // The digits are checked beforehand because from_chars would accept a minus sign; a number too
  // large for 64 bits comes back as an error in `ec`.
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
  if (ec != std::errc() || end != digits.data() + digits.size() || id < 1) return std::nullopt;
  return id;
}

Result<std::optional<PrintPreview>> PreviewOf(poller::PrintLog& log, std::int64_t id,
                                              const ticket_preview::Fonts& fonts) {
  const std::optional<poller::KeptPrint> kept = log.Find(id);
  if (!kept) return std::nullopt;
  if (kept->kind == poller::PrintKind::PDF) return PrintPreview{"application/pdf", kept->payload};
  if (kept->rendered) return PrintPreview{"image/png", kept->rendered};

  // Drawn outside the log's lock; two first requests at once both draw, and either picture
  // serves.
  const int dots = ticket_preview::DotsForPaperWidth(kept->paper_width_mm);
  Result<std::string> png = ticket_preview::RenderTicketPNG(*kept->payload, dots, fonts);
  if (!png) return Wrap("print preview failed: ", png.error());
  auto picture = std::make_shared<const std::string>(std::move(*png));
  log.KeepRendered(id, picture);
  return PrintPreview{"image/png", std::move(picture)};
}

}  // namespace tarnwick::webui
