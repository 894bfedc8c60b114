/*
 * Turns settings and errors into the codes and parameters that go with a message. The reasons
 * depend on the output mode first, then on the missing setting or the kind of error, and a mode
 * known to neither branch ends in a general code.
 */
#include "poller/message_codes.h"

#include "base/text.h"

namespace tarnwick::poller {
namespace {

bool IsQueueMode(std::string_view mode) { return mode == "windows_gdi" || mode == "windows_raw"; }

}  // namespace

json::Value OutputParams(const config::Config& settings) {
  std::string target;
  if (settings.output_mode == "lan_9100" && !settings.lan_host.empty()) {
    // A colon occurs in an IPv6 host but not in a name or IPv4 host; the brackets keep the port
    // apart from it.
    const bool ipv6 = settings.lan_host.find(':') != std::string::npos;
    target = (ipv6 ? "[" + settings.lan_host + "]" : settings.lan_host) + ":" +
             std::to_string(settings.lan_port);
  } else if (IsQueueMode(settings.output_mode)) {
    target = settings.windows_printer_name;
  }
  json::Value params = json::Value::object();
  params["output"] = text::Shown(settings.output_mode);
  params["target"] = text::Shown(target);
  return params;
}

std::string_view OutputMissingReason(const config::Config& settings) {
  if (settings.output_mode == "lan_9100" && settings.lan_host.empty()) return code::kNoLanHost;
  if (IsQueueMode(settings.output_mode) && settings.windows_printer_name.empty())
    return code::kNoQueue;
  return code::kUnknownOutput;
}

std::string_view PrintFailureReason(const config::Config& settings, const Error& error) {
  // Comes before the mode, since size is the reason whatever the output.
  if (error.kind == ErrorKind::TooLarge) return code::kTooLarge;
  if (settings.output_mode == "lan_9100") {
    return error.kind == ErrorKind::Timeout ? code::kPrinterTimeout : code::kPrinterUnreachable;
  }
  if (IsQueueMode(settings.output_mode)) return code::kQueueFailed;
  return code::kFailed;
}

std::string StoreHost(std::string_view url) {
  if (const auto scheme = url.find("://"); scheme != std::string_view::npos)
    url.remove_prefix(scheme + 3);
  // Cut before the '@' is sought, so one in the path or query is not taken for the end of the user
  // info. A port stays.
  url = url.substr(0, url.find_first_of("/?#"));
  if (const auto at = url.rfind('@'); at != std::string_view::npos) url.remove_prefix(at + 1);
  return std::string(url);
}

json::Value With(json::Value params, std::string_view key, std::string value) {
  // Params may be null when a reason has none.
  if (!params.is_object()) params = json::Value::object();
  params[std::string(key)] = std::move(value);
  return params;
}

}  // namespace tarnwick::poller
