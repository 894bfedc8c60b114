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
  std::string time;   // local wall-clock time, hh:mm:ss
  std::string level;  // "info", "warn" or "error"
  std::string job_token;
  std::string order_number;  // "TEST" for a test print
  std::string message;
  std::int64_t print_id = 0;  // its print in the print log; 0 for entries of no kept print
  std::string code;           // what it is about (message_codes.h), for the page's own words
  json::Value params = json::Value::object();  // the facts the page's sentence needs

  bool operator==(const ActivityEntry&) const = default;
};

struct StatusSnapshot {
  // "starting", "unconfigured", "connected", "reconnecting", or "stalled" while a poll pass has
  // run far past its time (the state it would show is kept for when it moves again).
  std::string state;
  std::string printer_name;
  std::string target_output;
  std::string last_heartbeat_utc;  // YYYY-MM-DDThh:mm:ssZ, empty before the first good poll
  std::string last_error;
  std::int64_t consecutive_errors = 0;
  std::int64_t next_retry_sec = 0;
  std::int64_t total_printed = 0;
  std::vector<ActivityEntry> recent_activity;  // newest first; encoded as [] when empty
  std::int64_t held_jobs = 0;  // jobs of the latest reply held back for want of an output
  std::string output_error;    // why no output can be built from the settings; empty when one can
  std::string printer_state;   // "ready", "paper_out", ...; empty: no printer, or never checked
  std::string printer_detail;  // the printer's state for people
  std::string printer_checked_utc;  // when it was asked, as LastHeartbeatUTC; empty when never
  std::string stalled_in;           // "poll", "print", "journal" or "ack" while stalled, else empty
  std::string journal_warning;      // why printed jobs are remembered only until the agent stops
  // What each message above is about (message_codes.h); empty beside an empty message.
  std::string last_error_code;
  json::Value last_error_params;
  std::string output_error_code;
  json::Value output_error_params;
  std::string journal_warning_code;
  json::Value journal_warning_params;
};

inline constexpr auto JsonFields(std::type_identity<ActivityEntry>) {
  using json::Member;
  constexpr auto kZ = json::Omit::WhenZero;
  return std::tuple{Member("time", &ActivityEntry::time),
                    Member("level", &ActivityEntry::level),
                    Member("job_token", &ActivityEntry::job_token, kZ),
                    Member("order_number", &ActivityEntry::order_number, kZ),
                    Member("message", &ActivityEntry::message),
                    Member("print_id", &ActivityEntry::print_id, kZ),
                    Member("code", &ActivityEntry::code),
                    Member("params", &ActivityEntry::params)};
}

inline constexpr auto JsonFields(std::type_identity<StatusSnapshot>) {
  using json::Member;
  constexpr auto kZ = json::Omit::WhenZero;
  return std::tuple{Member("state", &StatusSnapshot::state),
                    Member("printer_name", &StatusSnapshot::printer_name),
                    Member("target_output", &StatusSnapshot::target_output),
                    Member("last_heartbeat_utc", &StatusSnapshot::last_heartbeat_utc),
                    Member("last_error", &StatusSnapshot::last_error),
                    Member("consecutive_errors", &StatusSnapshot::consecutive_errors),
                    Member("next_retry_sec", &StatusSnapshot::next_retry_sec),
                    Member("total_printed", &StatusSnapshot::total_printed),
                    Member("recent_activity", &StatusSnapshot::recent_activity),
                    Member("held_jobs", &StatusSnapshot::held_jobs),
                    Member("output_error", &StatusSnapshot::output_error),
                    Member("printer_state", &StatusSnapshot::printer_state),
                    Member("printer_detail", &StatusSnapshot::printer_detail),
                    Member("printer_checked_utc", &StatusSnapshot::printer_checked_utc),
                    Member("stalled_in", &StatusSnapshot::stalled_in),
                    Member("journal_warning", &StatusSnapshot::journal_warning),
                    Member("last_error_code", &StatusSnapshot::last_error_code, kZ),
                    Member("last_error_params", &StatusSnapshot::last_error_params, kZ),
                    Member("output_error_code", &StatusSnapshot::output_error_code, kZ),
                    Member("output_error_params", &StatusSnapshot::output_error_params, kZ),
                    Member("journal_warning_code", &StatusSnapshot::journal_warning_code, kZ),
                    Member("journal_warning_params", &StatusSnapshot::journal_warning_params, kZ)};
}

// RFC 3339 in UTC with whole seconds ("2026-12-20T06:22:14Z"); empty for no time.
std::string FormatUTC(std::optional<std::chrono::system_clock::time_point> when);
// Local wall-clock time as hh:mm:ss (24-hour).
std::string FormatLocalClock(std::chrono::system_clock::time_point when);

}  // namespace tarnwick::poller
