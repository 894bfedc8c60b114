// The output interface every print goes through. A print offers two forms of its content: the
// bytes (an ESC/POS payload) and the normalised document. An output that lays documents out asks
// for the document, every other one for the bytes; each form is made only when asked for.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "document/document.h"

namespace tarnwick::spooler {

struct PrintJob {
  std::string_view name;  // a title the output may show or ignore
  std::function<std::string()> bytes;
  // Unset: an output that lays documents out prints the text lines of `bytes` instead.
  std::function<document::NormalizedDocument()> document;
  // The title when `document` is printed, where it differs from `name`.
  std::string_view document_name = {};

  // The bytes, empty when `bytes` is unset.
  std::string Bytes() const { return bytes ? bytes() : std::string(); }
  std::string_view DocumentName() const { return document_name.empty() ? name : document_name; }
};

// Which form of a print an output used.
enum class PrintForm { Bytes, Document };

struct PrintOutcome {
  PrintForm form = PrintForm::Bytes;
  Result<void> status;
  // What went to the printer, for the previews: the bytes as sent, or the PDF handed to the
  // system (empty when the output keeps none, or when nothing was sent).
  std::string sent;
  // Document form: the document laid out, when one was built.
  std::optional<document::NormalizedDocument> document;
};

// The printer an output prints on, as far as its state can be asked for: a network printer, a
// system queue, or nothing (the preview).
struct PrinterTarget {
  enum class Kind { None, NetworkPrinter, Queue };
  Kind kind = Kind::None;
  std::string host;  // NetworkPrinter
  std::int64_t port = 0;
  std::string queue;  // Queue

  bool operator==(const PrinterTarget&) const = default;
};

inline PrinterTarget QueueTarget(std::string queue) {
  return {.kind = PrinterTarget::Kind::Queue, .host = {}, .port = 0, .queue = std::move(queue)};
}

class Spooler {
 public:
  virtual ~Spooler() = default;
  // A short label of the output and its target, shown in the status and activity texts.
  virtual std::string Name() const = 0;
  // Where the print goes, so a status check asks exactly that printer or queue.
  virtual PrinterTarget Target() const { return {}; }
  // Prints the job as one job; returns once the output took it all or failed.
  virtual PrintOutcome Print(const PrintJob& job) = 0;
};

// The outcome of an output that printed `bytes` (moved into it) with `status`.
inline PrintOutcome BytesOutcome(Result<void> status, std::string bytes) {
  PrintOutcome out{
      .form = PrintForm::Bytes, .status = std::move(status), .sent = {}, .document = {}};
  if (out.status) out.sent = std::move(bytes);
  return out;
}

}  // namespace tarnwick::spooler
