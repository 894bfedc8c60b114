#include "config/config.h"

#include <array>
#include <vector>

#include "base/text.h"
#include "platform/platform.h"

namespace tarnwick::config {
namespace {

// The port and interval fallbacks repeat the initial values of Config's fields, so both places
// must change together.
constexpr std::int64_t kDefaultLANPort = 9100;
constexpr std::int64_t kDefaultPollIntervalSec = 5;
constexpr std::int64_t kMinPollIntervalSec = 2;
constexpr std::int64_t kMaxPollIntervalSec = 60;
constexpr std::size_t kMaxUIDHostPart = 16;

constexpr std::array<std::string_view, 4> kOutputModes = {"lan_9100", "windows_gdi", "windows_raw",
                                                          "preview_only"};
// Each is removed at most once, in this order; users paste tokens copied from headers.
constexpr std::array<std::string_view, 4> kTokenPrefixes = {"Bearer ", "bearer ",
                                                            "Token:", "token:"};

}  // namespace

SettingsSave::SettingsSave() {
  // The inherited initial values, such as port 9100 and "en", would otherwise pass for values sent
  // in the body.
  std::apply([this](const auto&... f) { ((this->*(f.member) = {}), ...); }, kSettingsFields);
}

json::Value PageView(const Config& c) {
  json::Value view = json::Value::object();
  const auto put = [&](const auto& f) {
    const auto& value = c.*(f.member);
    using M = std::remove_cvref_t<decltype(value)>;
    if (f.flag_key.empty()) {
      view[std::string(f.key)] = json::Value(value);
    } else {
      // Only the comparison with an empty value goes into the view, never the secret itself.
      view[std::string(f.flag_key)] = value != M{};
    }
  };
  std::apply([&](const auto&... f) { (put(f), ...); }, kSettingsFields);
  return view;
}

bool Config::IsConfigured() const {
  return !text::IsBlank(store_url) && !text::IsBlank(auth_token);
}

Config Default() {
  Config c;
  std::string host = platform::HostName();
  if (text::IsBlank(host)) host = "pos";
  c.device_uid = "agent-" + SanitizeUid(host) + "-" + RandomHex(4);
  return c;
}

Config Sanitize(Config c) {
  c.store_url = std::string(text::TrimRight(text::TrimSpace(c.store_url), "/"));

  c.auth_token = text::Trim(c.auth_token);
  for (const std::string_view prefix : kTokenPrefixes) {
    // Trimming after each removal lets a later prefix match: "bearer Token: v" becomes "Token: v"
    // and then "v".
    if (std::string_view(c.auth_token).starts_with(prefix))
      c.auth_token = text::Trim(std::string_view(c.auth_token).substr(prefix.size()));
  }

  c.device_uid = text::Trim(c.device_uid);
  if (c.device_uid.empty()) c.device_uid = "agent-" + RandomHex(4);

  bool known_mode = false;
  for (const std::string_view mode : kOutputModes) known_mode = known_mode || c.output_mode == mode;
  if (!known_mode) c.output_mode = "lan_9100";

  c.lan_host = text::Trim(c.lan_host);
  if (c.lan_port < 1 || c.lan_port > 65535) c.lan_port = kDefaultLANPort;
  c.windows_printer_name = text::Trim(c.windows_printer_name);

  // Too small a value falls back to the default, not to the minimum, so 1 becomes 5; too large a
  // value is clamped, so 61 becomes 60.
  if (c.poll_interval_sec < kMinPollIntervalSec) c.poll_interval_sec = kDefaultPollIntervalSec;
  if (c.poll_interval_sec > kMaxPollIntervalSec) c.poll_interval_sec = kMaxPollIntervalSec;

  if (c.ui_lang != "zh") c.ui_lang = "en";
  return c;
}

std::string SanitizeUid(std::string_view text) {
  std::string out;
  for (const char raw : text) {
    const char c = (raw >= 'A' && raw <= 'Z') ? static_cast<char>(raw - 'A' + 'a') : raw;
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-') out.push_back(c);
  }
  if (out.empty()) return "pos";
  // The cut comes after filtering, so dropped characters do not use up the 16 places, and only
  // ASCII is left to cut.
  if (out.size() > kMaxUIDHostPart) out.resize(kMaxUIDHostPart);
  return out;
}

std::string RandomHex(std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  if (!platform::RandomBytes(bytes)) return "0000";
  constexpr std::string_view kDigits = "0123456789abcdef";
  std::string out;
  out.reserve(2 * n);
  for (const std::uint8_t b : bytes) {
    // The high half of the byte comes first, so 0xA3 is written as "a3".
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 0x0F]);
  }
  return out;
}

}  // namespace tarnwick::config
