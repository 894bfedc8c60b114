/*
 * Keeps finished prints in a queue of slots ordered by id, with two byte totals that must change
 * together with the slots under one mutex. Add builds its slot before locking, evicts from the
 * front and appends at the back. List and Find hand out copies, so callers hold no reference into
 * the queue. KeepRendered later attaches a picture to a slot and lets DropOldestRendered trim the
 * pictures of other prints, which leaves those prints in place.
 */
#include "poller/print_log.h"

#include <algorithm>
#include <utility>

#include "base/text.h"
#include "poller/status.h"

namespace tarnwick::poller {

std::string_view KindWord(PrintKind kind) { return kind == PrintKind::PDF ? "pdf" : "escpos"; }

PrintLog::PrintLog(std::size_t max_prints, std::size_t max_bytes, std::size_t max_rendered_bytes)
    : max_prints_(max_prints), max_bytes_(max_bytes), max_rendered_bytes_(max_rendered_bytes) {}

std::int64_t PrintLog::Add(NewPrint print) {
  // Refused before an id is taken, so ids have no gaps. It also lets the loop below end with room:
  // an emptied log counts 0 bytes and this payload alone fits.
  if (print.payload.size() > max_bytes_ || max_prints_ == 0) return 0;
  Slot slot;
  slot.print.kind = print.kind;
  slot.print.paper_width_mm = print.paper_width_mm;
  PrintEntry& entry = slot.print.entry;
  entry.time_utc = FormatUTC(print.time);
  // The store's texts are cut and escaped here as everywhere they are kept.
  entry.job_token = text::Shown(print.job_token);
  entry.order_number = text::Shown(print.order_number);
  entry.output = text::Shown(print.output);
  entry.kind = std::string(KindWord(print.kind));
  entry.bytes = static_cast<std::int64_t>(print.payload.size());
  const std::size_t size = print.payload.size();
  slot.print.payload = std::make_shared<const std::string>(std::move(print.payload));

  std::vector<Slot> dropped;  // freed after the lock is released
  std::lock_guard lock(mu_);
  while (!slots_.empty() && (slots_.size() >= max_prints_ || bytes_ + size > max_bytes_)) {
    Slot& oldest = slots_.front();
    bytes_ -= oldest.print.payload->size();
    if (oldest.print.rendered) rendered_bytes_ -= oldest.print.rendered->size();
    dropped.push_back(std::move(oldest));
    slots_.pop_front();
  }
  // entry refers into slot, so the id must be set before the slot is moved into the queue.
  entry.id = next_id_++;
  const std::int64_t id = entry.id;
  bytes_ += size;
  slots_.push_back(std::move(slot));
  return id;
}

std::vector<PrintEntry> PrintLog::List() const {
  std::lock_guard lock(mu_);
  std::vector<PrintEntry> out;
  out.reserve(slots_.size());
  for (auto it = slots_.rbegin(); it != slots_.rend(); ++it) out.push_back(it->print.entry);
  return out;
}

std::optional<KeptPrint> PrintLog::Find(std::int64_t id) const {
  std::lock_guard lock(mu_);
  for (const Slot& slot : slots_) {
    if (slot.print.entry.id == id) return slot.print;
  }
  return std::nullopt;
}

void PrintLog::KeepRendered(std::int64_t id, std::shared_ptr<const std::string> picture) {
  if (!picture || picture->size() > max_rendered_bytes_) return;
  std::lock_guard lock(mu_);
  const auto it = std::find_if(slots_.begin(), slots_.end(),
                               [id](const Slot& s) { return s.print.entry.id == id; });
  if (it == slots_.end()) return;
  // A replaced picture gives its bytes back first: 4 bytes replaced by 2 lower the total by 2.
  if (it->print.rendered) rendered_bytes_ -= it->print.rendered->size();
  it->print.rendered = std::move(picture);
  it->rendered_order = ++rendered_counter_;
  rendered_bytes_ += it->print.rendered->size();
  // The new picture is spared; it fits the budget alone, so dropping others is enough.
  DropOldestRendered(id);
}

void PrintLog::DropOldestRendered(std::int64_t keep_id) {
  while (rendered_bytes_ > max_rendered_bytes_) {
    Slot* oldest = nullptr;
    for (Slot& slot : slots_) {
      if (!slot.print.rendered || slot.print.entry.id == keep_id) continue;
      // Age counts from caching, not printing: a picture cached again gets a higher number and
      // goes later.
      if (!oldest || slot.rendered_order < oldest->rendered_order) oldest = &slot;
    }
    if (!oldest) return;
    rendered_bytes_ -= oldest->print.rendered->size();
    oldest->print.rendered.reset();
  }
}

}  // namespace tarnwick::poller
