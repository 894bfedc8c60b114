// What GET /api/prints/<id>/preview answers: a driver print's PDF as the queue got it, or a raw
// print's receipt drawn as the printer would print it, drawn on the first request and then kept
// with the print.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "poller/print_log.h"
#include "ticket_preview/budget.h"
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

// Draws a receipt's ESC/POS bytes as a PNG file within the budget.
using ReceiptRenderer = std::function<Result<std::string>(std::string_view escpos, int dots_wide,
                                                          ticket_preview::PreviewBudget& budget)>;
// The real one, with the fonts `fonts` gives (asked at each render, so they load when first
// needed).
ReceiptRenderer TicketRenderer(const ticket_preview::Fonts& (*fonts)());

// The previews of one print log. A receipt is drawn once: a request for a print whose receipt is
// being drawn waits for that picture, and at most kMaxRendersAtOnce receipts are drawn at a time
// (further requests wait; the web host bounds how many requests there are). A render stops once
// the clients of all the requests waiting for it have hung up. A receipt refused as too large is
// remembered, so asking again costs nothing.
class PrintPreviews {
 public:
  static constexpr int kMaxRendersAtOnce = 2;
  // How often a request waiting for a place to draw looks whether its client is still there.
  static constexpr std::chrono::milliseconds kHangupCheck{100};

  // Without a renderer: TicketRenderer with the system's fonts.
  explicit PrintPreviews(
      ReceiptRenderer renderer = {},
      const ticket_preview::PreviewLimits& limits = ticket_preview::kPreviewLimits);
  PrintPreviews(const PrintPreviews&) = delete;
  PrintPreviews& operator=(const PrintPreviews&) = delete;

  // Nothing when the log does not keep print `id` (any more); an error when the receipt cannot
  // be drawn ("preview too large: ..." of kind TooLarge past the budget). `hung_up` tells
  // whether this request's client has gone away; it is asked from other threads too, until this
  // call returns.
  Result<std::optional<PrintPreview>> Of(poller::PrintLog& log, std::int64_t id,
                                         const std::function<bool()>& hung_up = {});

 private:
  using Picture = Result<std::shared_ptr<const std::string>>;
  // One receipt being drawn, and the clients of the requests waiting for it.
  struct Render {
    std::vector<const std::function<bool()>*> clients;
    bool abandoned = false;          // every client hung up; it stops
    std::optional<Picture> picture;  // set when done
  };

  // True, from then on, once every client of the render has hung up; mu_ held.
  static bool Abandoned(Render& render);
  // Waits for a place to draw (giving up once every client has gone), then draws unlocked; `lock`
  // holds mu_ before and after.
  Picture Draw(std::unique_lock<std::mutex>& lock, poller::PrintLog& log,
               const poller::KeptPrint& kept, Render& render);
  void RememberRefusal(std::int64_t id, const Error& error);  // mu_ held

  ReceiptRenderer renderer_;
  ticket_preview::PreviewLimits limits_;
  std::mutex mu_;
  std::condition_variable changed_;  // a render finished or a place to draw came free
  std::map<std::int64_t, std::shared_ptr<Render>> renders_;
  std::map<std::int64_t, Error> refused_;
  int drawing_ = 0;
};

}  // namespace tarnwick::webui
