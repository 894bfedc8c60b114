// The store's poll reply and the print jobs inside it. Decoding follows the common JSON rules:
// missing or null members keep their zero value, and one member of the wrong type fails the
// whole reply, so a single malformed job fails the poll instead of being half-printed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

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

struct PollResponse {
  std::int64_t PrinterID = 0;
  std::string PrinterName;
  std::int64_t PollingIntervalSec = 0;  // honoured only from 2 to 60
  std::vector<AgentJob> Jobs;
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

inline constexpr auto jsonFields(std::type_identity<PollResponse>) {
  using json::field;
  return std::tuple{field("printer_id", &PollResponse::PrinterID),
                    field("printer_name", &PollResponse::PrinterName),
                    field("polling_interval_sec", &PollResponse::PollingIntervalSec),
                    field("jobs", &PollResponse::Jobs),
                    field("server_time_utc", &PollResponse::ServerTimeUTC)};
}

}  // namespace tarnwick::poller
