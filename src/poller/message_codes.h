// The stable words that say what an activity entry, a status error or an API error is about,
// beside its English message, so the page can write its own sentence in the user's language.
// Params are a JSON object of strings (order, output, printer state, ...).
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "base/json.h"
#include "config/config.h"

namespace tarnwick::poller {

// What a message is about, and the facts its sentence needs.
struct Coded {
  std::string code;
  json::Value params = json::Value::object();

  bool operator==(const Coded&) const = default;
};

namespace code {
// Jobs and test prints.
inline constexpr std::string_view kPrinted = "printed";  // order, output, target
inline constexpr std::string_view kPrintedUnconfirmed = "printed_unconfirmed";  // + the ack failed
inline constexpr std::string_view kConfirmed = "confirmed";  // printed before; told again
inline constexpr std::string_view kConfirmFailed = "confirm_failed";
inline constexpr std::string_view kPrintFailed = "print_failed";  // order, output, target, reason
inline constexpr std::string_view kNothingToPrint = "nothing_to_print";
inline constexpr std::string_view kInvalidJob = "invalid_job";      // the store's job is malformed
inline constexpr std::string_view kSkippedJob = "skipped_job";      // cannot even be acknowledged
inline constexpr std::string_view kHeld = "held";                   // count, reason
inline constexpr std::string_view kTestPrinted = "test_printed";    // output, target
inline constexpr std::string_view kTestFailed = "test_failed";      // output, target, reason
inline constexpr std::string_view kPrinterState = "printer_state";  // printer_state
// The store.
inline constexpr std::string_view kConnectionRestored = "connection_restored";  // name
inline constexpr std::string_view kTokenRefused = "token_refused";              // attempt, host
inline constexpr std::string_view kStoreUnreachable = "store_unreachable";
inline constexpr std::string_view kStoreNotFound = "store_not_found";  // the plugin is not there
inline constexpr std::string_view kStoreError = "store_error";         // http_status
inline constexpr std::string_view kNotAStore = "not_a_store";
inline constexpr std::string_view kStoreMoved = "store_moved";  // url
inline constexpr std::string_view kStoreMoveNotSaved = "store_move_not_saved";
// Why an output cannot print (the `reason` of the codes above, and the status' output error).
inline constexpr std::string_view kNoLanHost = "no_lan_host";
inline constexpr std::string_view kNoQueue = "no_queue";
inline constexpr std::string_view kUnknownOutput = "unknown_output";
inline constexpr std::string_view kPrinterReports = "printer_reports";  // printer_state
inline constexpr std::string_view kPrinterUnreachable = "printer_unreachable";
inline constexpr std::string_view kPrinterTimeout = "printer_timeout";
inline constexpr std::string_view kQueueFailed = "queue_failed";
inline constexpr std::string_view kTooLarge = "too_large";
inline constexpr std::string_view kFailed = "failed";  // no more is known than the message
// The printed-jobs file.
inline constexpr std::string_view kJournalUnusable = "journal_unusable";
// Errors of the local API.
inline constexpr std::string_view kInvalidJSON = "invalid_json";
inline constexpr std::string_view kPairingCodeInvalid = "pairing_code_invalid";
// A pairing code the store did not accept (reason: the failed poll's code, host, http_status;
// kept: the host of the pairing that stays), or one the agent could not try.
inline constexpr std::string_view kPairingFailed = "pairing_failed";
inline constexpr std::string_view kPairingNotTried = "pairing_not_tried";
inline constexpr std::string_view kFieldInvalid = "field_invalid";  // field, limit
inline constexpr std::string_view kFieldTooLong = "field_too_long";
inline constexpr std::string_view kSettingsNotSaved = "settings_not_saved";
inline constexpr std::string_view kUnauthorized = "unauthorized";
inline constexpr std::string_view kPrintNotFound = "print_not_found";
inline constexpr std::string_view kPreviewTooLarge = "preview_too_large";
}  // namespace code

// {"output": output_mode, "target": host:port or the queue name}, the facts that name an output.
json::Value OutputParams(const config::Config& settings);
// Why the output of `settings` could not be built (no host, no queue, an unknown mode).
std::string_view OutputMissingReason(const config::Config& settings);
// Why printing on the output of `settings` failed with `error`.
std::string_view PrintFailureReason(const config::Config& settings, const Error& error);

// The host (and port) of a store URL, without user or path: what the page names the store by.
std::string StoreHost(std::string_view url);

// `params` with one more member.
json::Value With(json::Value params, std::string_view key, std::string value);

}  // namespace tarnwick::poller
