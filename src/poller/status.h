// The poller's status as the web UI sees it: a consistent copy of the connection state, counters
// and the recent activity list, with its JSON form.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/json.h"

namespace tarnwick::poller {

// One event of the activity list.
struct ActivityEntry {
  std::string Time;   // local wall-clock time, hh:mm:ss
  std::string Level;  // "info", "warn" or "error"
  std::string JobToken;
  std::string OrderNumber;  // "TEST" for a test print
  std::string Message;
  std::int64_t PrintId = 0;  // its print in the print log; 0 for entries of no kept print

  bool operator==(const ActivityEntry&) const = default;
};

struct StatusSnapshot {
  std::string State;  // "starting", "unconfigured", "connected" or "reconnecting"
  std::string PrinterName;
  std::string TargetOutput;
  std::string LastHeartbeatUTC;  // YYYY-MM-DDThh:mm:ssZ, empty before the first good poll
  std::string LastError;
  std::int64_t ConsecutiveErrors = 0;
  std::int64_t NextRetrySec = 0;
  std::int64_t TotalPrinted = 0;
  std::vector<ActivityEntry> RecentActivity;  // newest first; encoded as [] when empty
  std::int64_t HeldJobs = 0;  // jobs of the latest reply held back for want of an output
  std::string OutputError;    // why no output can be built from the settings; empty when one can
  std::string PrinterState;   // "ready", "paper_out", ...; empty: no printer, or never checked
  std::string PrinterDetail;  // the printer's state for people
  std::string PrinterCheckedUTC;  // when it was asked, as LastHeartbeatUTC; empty when never
};

inline constexpr auto jsonFields(std::type_identity<ActivityEntry>) {
  using json::field;
  constexpr auto z = json::Omit::WhenZero;
  return std::tuple{field("time", &ActivityEntry::Time),
                    field("level", &ActivityEntry::Level),
                    field("job_token", &ActivityEntry::JobToken, z),
                    field("order_number", &ActivityEntry::OrderNumber, z),
                    field("message", &ActivityEntry::Message),
                    field("print_id", &ActivityEntry::PrintId, z)};
}

inline constexpr auto jsonFields(std::type_identity<StatusSnapshot>) {
  using json::field;
  return std::tuple{field("state", &StatusSnapshot::State),
                    field("printer_name", &StatusSnapshot::PrinterName),
                    field("target_output", &StatusSnapshot::TargetOutput),
                    field("last_heartbeat_utc", &StatusSnapshot::LastHeartbeatUTC),
                    field("last_error", &StatusSnapshot::LastError),
                    field("consecutive_errors", &StatusSnapshot::ConsecutiveErrors),
                    field("next_retry_sec", &StatusSnapshot::NextRetrySec),
                    field("total_printed", &StatusSnapshot::TotalPrinted),
                    field("recent_activity", &StatusSnapshot::RecentActivity),
                    field("held_jobs", &StatusSnapshot::HeldJobs),
                    field("output_error", &StatusSnapshot::OutputError),
                    field("printer_state", &StatusSnapshot::PrinterState),
                    field("printer_detail", &StatusSnapshot::PrinterDetail),
                    field("printer_checked_utc", &StatusSnapshot::PrinterCheckedUTC)};
}

// RFC 3339 in UTC with whole seconds ("2026-12-20T06:22:14Z"); empty for no time.
std::string FormatUTC(std::optional<std::chrono::system_clock::time_point> when);
// Local wall-clock time as hh:mm:ss (24-hour).
std::string FormatLocalClock(std::chrono::system_clock::time_point when);

}  // namespace tarnwick::poller
