// The store's poll reply and the print jobs inside it. Decoding follows the common JSON rules
// (missing or null members keep their zero value, a member of the wrong type fails), but each
// element of `jobs` is decoded on its own, so one malformed job never holds up the others.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "gdi/document.h"

namespace tarnwick::poller {

struct AgentJob {
  std::string JobToken;  // acknowledgement and de-duplication key
  std::int64_t OrderID = 0;
  std::string OrderNumber;
  std::string Locale;
  std::string PaperSize;
  std::int64_t PaperWidthMM = 0;
  std::int64_t PaperHeightMM = 0;
  std::int64_t MarginMM = 0;
  std::int64_t Copies = 0;  // unused: a document's copies come from its own copy list
  std::string Codepage;
  std::string RenderMode;  // unused: the output decides the print path
  std::string EscPosBase64;
  std::vector<std::string> PreviewLines;
  std::optional<gdi::Document> PrintIR;
};

// One element of the reply's `jobs` array.
struct PolledJob {
  enum class Kind {
    Sound,              // decoded whole
    Invalid,            // a readable token, another member malformed: refused to the store
    Unacknowledgeable,  // no object, or no usable job_token: nothing to acknowledge
  };
  Kind kind = Kind::Sound;
  // Sound: the job. Otherwise its token and order number as far as they could be read.
  AgentJob job;
  // Invalid: "invalid job: " and the decoder's message. Unacknowledgeable: why, such as
  // "job_token is missing".
  std::string error;
  // Unacknowledgeable: the element's text, cut, and a fingerprint of all of it, which tells the
  // same element apart when a later poll brings it back.
  std::string excerpt;
  std::uint64_t fingerprint = 0;
};

struct PollResponse {
  std::int64_t PrinterID = 0;
  std::string PrinterName;
  std::int64_t PollingIntervalSec = 0;  // honoured only from 2 to 60
  std::vector<PolledJob> Jobs;          // in reply order
  std::string ServerTimeUTC;
};

inline constexpr auto jsonFields(std::type_identity<AgentJob>) {
  using json::field;
  return std::tuple{field("job_token", &AgentJob::JobToken),
                    field("order_id", &AgentJob::OrderID),
                    field("order_number", &AgentJob::OrderNumber),
                    field("locale", &AgentJob::Locale),
                    field("paper_size", &AgentJob::PaperSize),
                    field("paper_width_mm", &AgentJob::PaperWidthMM),
                    field("paper_height_mm", &AgentJob::PaperHeightMM),
                    field("margin_mm", &AgentJob::MarginMM),
                    field("copies", &AgentJob::Copies),
                    field("codepage", &AgentJob::Codepage),
                    field("render_mode", &AgentJob::RenderMode),
                    field("escpos_base64", &AgentJob::EscPosBase64),
                    field("preview_lines", &AgentJob::PreviewLines),
                    field("print_ir", &AgentJob::PrintIR)};
}

// Store text quoted in an error (a reply body, a decoder message) is cut to this many bytes.
inline constexpr std::size_t kStoreExcerptBytes = 512;

// A print document of more copies and operations than this is refused before its records are
// built: each costs a few hundred bytes decoded, so a 4 MiB reply of empty operations would need
// over a gigabyte, and no receipt or label comes near it.
inline constexpr std::size_t kMaxDocumentItems = 100'000;

// Decodes a poll reply. The envelope must be an object (or null) whose own members have their
// types and whose `jobs` is an array (or null); otherwise the error is the decoder's. Elements of
// `jobs` never fail the reply. Excerpts and messages from the store's text are cut.
Result<PollResponse> DecodePollReply(std::string_view body);

}  // namespace tarnwick::poller
