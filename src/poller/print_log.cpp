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
  if (print.Payload.size() > max_bytes_ || max_prints_ == 0) return 0;
  Slot slot;
  slot.print.Kind = print.Kind;
  slot.print.PaperWidthMM = print.PaperWidthMM;
  PrintEntry& entry = slot.print.Entry;
  entry.TimeUTC = FormatUTC(print.Time);
  // The store's texts are cut here as everywhere they are kept.
  entry.JobToken = text::Cut(print.JobToken);
  entry.OrderNumber = text::Cut(print.OrderNumber);
  entry.Output = text::Cut(print.Output);
  entry.Kind = std::string(KindWord(print.Kind));
  entry.Bytes = static_cast<std::int64_t>(print.Payload.size());
  const std::size_t size = print.Payload.size();
  slot.print.Payload = std::make_shared<const std::string>(std::move(print.Payload));

  std::vector<Slot> dropped;  // freed after the lock is released
  std::lock_guard lock(mu_);
  while (!slots_.empty() && (slots_.size() >= max_prints_ || bytes_ + size > max_bytes_)) {
    Slot& oldest = slots_.front();
    bytes_ -= oldest.print.Payload->size();
    if (oldest.print.Rendered) rendered_bytes_ -= oldest.print.Rendered->size();
    dropped.push_back(std::move(oldest));
    slots_.pop_front();
  }
  entry.Id = next_id_++;
  const std::int64_t id = entry.Id;
  bytes_ += size;
  slots_.push_back(std::move(slot));
  return id;
}

std::vector<PrintEntry> PrintLog::List() const {
  std::lock_guard lock(mu_);
  std::vector<PrintEntry> out;
  out.reserve(slots_.size());
  for (auto it = slots_.rbegin(); it != slots_.rend(); ++it) out.push_back(it->print.Entry);
  return out;
}

std::optional<KeptPrint> PrintLog::Find(std::int64_t id) const {
  std::lock_guard lock(mu_);
  for (const Slot& slot : slots_) {
    if (slot.print.Entry.Id == id) return slot.print;
  }
  return std::nullopt;
}

void PrintLog::KeepRendered(std::int64_t id, std::shared_ptr<const std::string> picture) {
  if (!picture || picture->size() > max_rendered_bytes_) return;
  std::lock_guard lock(mu_);
  const auto it = std::find_if(slots_.begin(), slots_.end(),
                               [id](const Slot& s) { return s.print.Entry.Id == id; });
  if (it == slots_.end()) return;
  if (it->print.Rendered) rendered_bytes_ -= it->print.Rendered->size();
  it->print.Rendered = std::move(picture);
  it->rendered_order = ++rendered_counter_;
  rendered_bytes_ += it->print.Rendered->size();
  dropOldestRendered(id);
}

void PrintLog::dropOldestRendered(std::int64_t keep_id) {
  while (rendered_bytes_ > max_rendered_bytes_) {
    Slot* oldest = nullptr;
    for (Slot& slot : slots_) {
      if (!slot.print.Rendered || slot.print.Entry.Id == keep_id) continue;
      if (!oldest || slot.rendered_order < oldest->rendered_order) oldest = &slot;
    }
    if (!oldest) return;
    rendered_bytes_ -= oldest->print.Rendered->size();
    oldest->print.Rendered.reset();
  }
}

}  // namespace tarnwick::poller
