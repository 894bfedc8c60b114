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
#include "document/document.h"

namespace tarnwick::poller {

struct AgentJob {
  std::string job_token;  // acknowledgement and de-duplication key
  std::int64_t order_id = 0;
  std::string order_number;
  std::string locale;
  std::string paper_size;
  std::int64_t paper_width_mm = 0;
  std::int64_t paper_height_mm = 0;
  std::int64_t margin_mm = 0;
  std::int64_t copies = 0;  // unused: a document's copies come from its own copy list
  std::string codepage;
  std::string render_mode;  // unused: the output decides the print path
  std::string esc_pos_base64;
  std::vector<std::string> preview_lines;
  std::optional<document::Document> print_ir;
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
  std::int64_t printer_id = 0;
  std::string printer_name;
  std::int64_t polling_interval_sec = 0;  // honoured only from 2 to 60
  std::vector<PolledJob> jobs;            // in reply order
  std::string server_time_utc;
};

inline constexpr auto JsonFields(std::type_identity<AgentJob>) {
  using json::Member;
  return std::tuple{Member("job_token", &AgentJob::job_token),
                    Member("order_id", &AgentJob::order_id),
                    Member("order_number", &AgentJob::order_number),
                    Member("locale", &AgentJob::locale),
                    Member("paper_size", &AgentJob::paper_size),
                    Member("paper_width_mm", &AgentJob::paper_width_mm),
                    Member("paper_height_mm", &AgentJob::paper_height_mm),
                    Member("margin_mm", &AgentJob::margin_mm),
                    Member("copies", &AgentJob::copies),
                    Member("codepage", &AgentJob::codepage),
                    Member("render_mode", &AgentJob::render_mode),
                    Member("escpos_base64", &AgentJob::esc_pos_base64),
                    Member("preview_lines", &AgentJob::preview_lines),
                    Member("print_ir", &AgentJob::print_ir)};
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
