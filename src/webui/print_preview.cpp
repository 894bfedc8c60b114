/*
 * Serves a picture of a logged print, drawing it at most once at a time per id unless the earlier
 * render was abandoned. Of first looks for a kept picture or a remembered refusal, then joins a
 * running render or starts one through Draw. The maps, the client lists and the count of drawings
 * are shared under mu_, which Draw releases while the renderer works; changed_ wakes those waiting
 * for a picture or for a free drawing slot.
 */
#include "webui/print_preview.h"

#include <algorithm>
#include <charconv>
#include <utility>
#include <vector>

#include "ticket_preview/freetype_fonts.h"
#include "ticket_preview/ticket_preview.h"

namespace tarnwick::webui {
namespace {

constexpr std::string_view kPrefix = "/api/prints/";
constexpr std::string_view kSuffix = "/preview";

std::string_view IdSegment(std::string_view path) {
  if (!path.starts_with(kPrefix) || !path.ends_with(kSuffix)) return {};
  // Prefix and suffix can share a slash: "/api/prints/preview" has 19 characters and matches both,
  // though they add up to 20. Without this check the subtraction below would wrap around.
  if (path.size() <= kPrefix.size() + kSuffix.size()) return {};
  const std::string_view segment =
      path.substr(kPrefix.size(), path.size() - kPrefix.size() - kSuffix.size());
  return segment.find('/') == std::string_view::npos ? segment : std::string_view{};
}

}  // namespace

bool IsPreviewPath(std::string_view path) { return !IdSegment(path).empty(); }

std::optional<std::int64_t> PreviewID(std::string_view path) {
  const std::string_view digits = IdSegment(path);
  // The digit check comes first because from_chars would accept a leading minus sign.
  if (digits.empty() || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  std::int64_t id = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
  // A number too large for 64 bits sets ec, and 0 is refused because ids start at 1.
  if (ec != std::errc() || end != digits.data() + digits.size() || id < 1) return std::nullopt;
  return id;
}

ReceiptRenderer TicketRenderer(const ticket_preview::Fonts& (*fonts)()) {
  return [fonts](std::string_view escpos, int dots_wide, ticket_preview::PreviewBudget& budget) {
    return ticket_preview::RenderTicketPNG(escpos, dots_wide, fonts(), budget);
  };
}

PrintPreviews::PrintPreviews(ReceiptRenderer renderer, const ticket_preview::PreviewLimits& limits)
    : renderer_(renderer ? std::move(renderer) : TicketRenderer(&ticket_preview::SystemFonts)),
      limits_(limits) {}

// Every client is asked, so each one's hang-up is seen as soon as it happens. Once all have
// gone the render is abandoned: a request arriving later starts its own.
bool PrintPreviews::Abandoned(Render& render) {
  // The caller must hold mu_. Once set, the flag stays set. A client with an empty function counts
  // as still there, so its render is not abandoned while it is listed.
  if (!render.abandoned) {
    const auto still_there = [](const std::function<bool()>* c) { return !*c || !(*c)(); };
    render.abandoned = std::ranges::count_if(render.clients, still_there) == 0;
  }
  return render.abandoned;
}

void PrintPreviews::RememberRefusal(std::int64_t id, const Error& error) {
  refused_.insert_or_assign(id, error);
  // Ids only grow: the smallest belong to prints the log has dropped first.
  while (refused_.size() > poller::PrintLog::kMaxPrints) refused_.erase(refused_.begin());
}

Result<std::optional<PrintPreview>> PrintPreviews::Of(poller::PrintLog& log, std::int64_t id,
                                                      const std::function<bool()>& hung_up) {
  std::optional<poller::KeptPrint> kept = log.Find(id);
  if (!kept) return std::nullopt;
  if (kept->kind == poller::PrintKind::PDF) return PrintPreview{"application/pdf", kept->payload};
  if (kept->rendered) return PrintPreview{"image/png", kept->rendered};

  std::unique_lock lock(mu_);
  if (auto refused = refused_.find(id); refused != refused_.end()) {
    return std::unexpected(refused->second);
  }
  std::shared_ptr<Render> render;
  if (auto running = renders_.find(id); running != renders_.end() && !running->second->abandoned) {
    render = running->second;
    // The list holds a pointer to the caller's function, so this call must not return before
    // taking it out again below. A joined caller waits for the picture even if its own client
    // leaves.
    render->clients.push_back(&hung_up);
    changed_.wait(lock, [&] { return render->picture.has_value(); });
  } else {
    // A render that ended since the first look may have kept its picture.
    kept = log.Find(id);
    if (!kept) return std::nullopt;
    if (kept->rendered) return PrintPreview{"image/png", kept->rendered};
    render = std::make_shared<Render>();
    render->clients.push_back(&hung_up);
    renders_.insert_or_assign(id, render);  // in place of an abandoned one
    render->picture = Draw(lock, log, *kept, *render);
    // Draw lets go of the lock, so a newer request may have replaced this render after it was
    // abandoned. That entry must stay for those waiting on it.
    if (auto mine = renders_.find(id); mine != renders_.end() && mine->second == render) {
      renders_.erase(mine);
    }
    // Wakes the callers that joined this render and also those in Draw waiting for a slot.
    changed_.notify_all();
  }
  std::erase(render->clients, &hung_up);
  const Picture picture = *render->picture;
  lock.unlock();
  if (!picture) return std::unexpected(picture.error());
  return PrintPreview{"image/png", *picture};
}

PrintPreviews::Picture PrintPreviews::Draw(std::unique_lock<std::mutex>& lock,
                                           poller::PrintLog& log, const poller::KeptPrint& kept,
                                           Render& render) {
  while (drawing_ >= kMaxRendersAtOnce) {
    if (Abandoned(render)) return Fail(std::string(ticket_preview::kPreviewStopped));
    // A hang-up notifies nobody, so the wait is cut into short steps to ask the clients again.
    changed_.wait_for(lock, kHangupCheck);
  }
  ++drawing_;
  // The budget's callback locks mu_ itself and would deadlock if it were still held here.
  lock.unlock();
  ticket_preview::PreviewBudget budget(limits_, [this, &render] {
    std::lock_guard hold(mu_);
    return Abandoned(render);
  });
  const int dots = ticket_preview::DotsForPaperWidth(kept.paper_width_mm);
  Result<std::string> png = renderer_(*kept.payload, dots, budget);
  Picture picture = png ? Picture(std::make_shared<const std::string>(std::move(*png)))
                        : Picture(std::unexpected(png.error()));
  // Kept before Of removes the render from the map, so a caller that finds no running render can
  // find the picture on its second look at the log.
  if (picture) log.KeepRendered(kept.entry.id, *picture);
  lock.lock();
  --drawing_;
  // Only a print over the limits is remembered as refused; after other errors, such as a stop, a
  // later request may try again.
  if (!picture && picture.error().kind == ErrorKind::TooLarge) {
    RememberRefusal(kept.entry.id, picture.error());
  }
  return picture;
}

}  // namespace tarnwick::webui
